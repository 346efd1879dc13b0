// The resources themselves are compiled in by qt_add_resources; a static
// library needs at least one object of its own.
namespace ZelvoResources { int anchor = 0; }
