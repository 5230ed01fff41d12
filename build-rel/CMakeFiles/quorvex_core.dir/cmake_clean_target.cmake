file(REMOVE_RECURSE
  "libquorvex_core.a"
)
