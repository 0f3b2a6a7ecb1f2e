// Keeps the kit library non-empty until the kit sources land.
namespace ctb::kit { int placeholder = 0; }
