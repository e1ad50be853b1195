// Loading the editor's own artwork and strings by resource id.
//
// Pictures are SVG files compiled into the library; each is rendered at its
// own pixel size (bitmaps and icons have fixed sizes that layouts rely on).
// Transparent areas are transparent: no key colour to mask out.
//
// Threads: the UI thread only, after the QApplication exists (pixmaps need
// the GUI). Unknown ids give a null pixmap / icon / empty string, never a
// crash.
#pragma once

#include <QIcon>
#include <QPixmap>
#include <QString>
#include <vector>

// A whole bitmap (IDB_...), e.g. IDB_ABOUT at 460x400.
QPixmap LoadBitmap(int nBitmapId);

// A bitmap that holds images side by side, cut into images of the given
// width (the bitmap's full height). Empty for an unknown id or a width that
// does not divide the bitmap's width.
std::vector<QPixmap> LoadImageStrip(int nBitmapId, int nImageWidth);

// The toolbar's button images (IDR_MAINFRAME), 16x16, in button order:
// Save All, Refresh All, Simple, Advanced.
std::vector<QPixmap> LoadToolBarImages();

// An icon (IDI_...), rendered at its own size and at twice and four times it.
QIcon LoadIcon(int nIconId);
// The icon's picture at its own size (e.g. 8x8 for the sort arrows).
QPixmap LoadIconPixmap(int nIconId);

// A string of the string table (IDS_...); empty for an unknown id.
QString LoadResourceString(int nStringId);
// The string with its first "%s" replaced by arg (the program's strings
// hold at most one).
QString FormatResourceString(int nStringId, const QString& arg);

// The program file's version text as the build stamped it, "53075, 0, 0, 1"
// for build 53075. Empty when the build gave none.
QString FileVersionResource();
