// The window's drawn pictures: the information pane's toolbar images.
#pragma once

#include <QIcon>
#include <vector>

namespace korvane {

// The eight toolbar pictures in ImageList1's order: back, back greyed, forward, forward greyed,
// reload, reload greyed, home, home greyed.
std::vector<QIcon> ToolbarPictures();

}  // namespace korvane
