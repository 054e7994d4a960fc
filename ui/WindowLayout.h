// Placement and pictures of the main program's window controls, shared by its windows.
#pragma once

#include "afxwin.h"

class CGdipButton;

// A "PNG" resource of the program into image (emptied first); FALSE when it is missing or undecodable.
BOOL LoadPngPicture(CImage& image, UINT id);

// Moves a picture button to its pixel rectangle (without repainting) and sets its picture and look.
void PlacePictureButton(CGdipButton& button, int x, int y, int w, int h, UINT picture, int fixedLook = 0);

// Moves an edit's formatting rectangle so that its line sits in the middle of the field's height.
void CentreEditLine(CEdit& edit);
