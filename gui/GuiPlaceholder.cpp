// The window is not built yet; the full build links this empty library.
namespace gui {
}
