// The toolkit's GUI state for the tests that make components (toolbar items, the status bar,
// the clipboard owner's message-loop hook).
#include "gui_environment.h"

namespace
{
[[maybe_unused]] ::testing::Environment* const environment =
    ::testing::AddGlobalTestEnvironment(new corvane::test::GuiEnvironment);
} // namespace
