#pragma once
// The program's own pictures, drawn here: its icon and the arrows of "Move Up" and "Move Down".

#include <QIcon>
#include <QPixmap>

class QPainter;

// The program's icon on a square of `size` pixels, for the window and the icon files.
void PaintProgramIcon(QPainter& painter, int size);
QIcon ProgramIcon();
QPixmap ArrowPicture(bool up);  // blue, 32 x 32
