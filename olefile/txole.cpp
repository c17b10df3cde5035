// The compound-file stream library. Its calls arrive with the Excel 5.0
// import; until then the library holds no exported call.
namespace txole {
int version() { return 0x0206; }
}  // namespace txole
