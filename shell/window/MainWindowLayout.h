// Sizes of the main window's layout that its handlers keep to.
#pragma once

namespace korvane {

// The information pane's height: the window starts with it and never lets it shrink below.
inline constexpr int kPaneHeight = 90;

}  // namespace korvane
