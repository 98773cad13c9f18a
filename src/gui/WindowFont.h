#pragma once

#include <QFont>

// The font of Quimb's windows at points: the CJK faces first, so that the Chinese texts and the
// Latin ones around them are drawn in one face wherever one is installed.
QFont windowFont(int points);
