#pragma once
// The program's own pictures, drawn here: its icon and the arrows of "Move Up" and "Move Down".

#include <QIcon>
#include <QPixmap>

QIcon ProgramIcon();
QPixmap ArrowPicture(bool up);  // blue, 32 x 32
