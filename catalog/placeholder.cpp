// Placeholder until the catalog lands.
namespace vlib {
int placeholder() { return 0; }
}  // namespace vlib
