// A "PNG" resource of the running executable decoded into a CImage.
#pragma once

#include "afxwin.h"

// Copies the resource into a movable global block, opens a stream on it and loads the image;
// TRUE when the image now holds a bitmap, FALSE for a missing, empty or undecodable resource.
BOOL LoadResourceImage(CImage& image, HRSRC resource);
