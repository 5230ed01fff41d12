# Empty dependencies file for quorvex_core.
# This may be replaced when dependencies are built.
