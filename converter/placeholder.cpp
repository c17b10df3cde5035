// Placeholder until the converter lands.
namespace vantimex {
int placeholder() { return 0; }
}  // namespace vantimex
