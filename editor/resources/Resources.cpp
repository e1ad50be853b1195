/*
 * Turns resource ids into pictures and text. A table maps an id to an SVG path in the compiled-in
 * art or to a literal, Find looks it up, and Render draws the SVG into a new pixmap. Nothing is
 * cached, so a picture is drawn again on each call. An unknown id leaves Find as a null pointer
 * and ends as a null pixmap, an icon without pictures or a null string.
 */
#include "resources/Resources.h"

#include <QFile>
#include <QPainter>
#include <QSvgRenderer>
#include <map>

#include "VarnikVersion.h"
#include "resources/ResourceIds.h"

// The .qrc lives in this static library; naming its initialiser here makes
// the linker keep it in every program that loads a picture.
static void EnsureArtRegistered() {
  // Stays out of the unnamed namespace below, because Q_INIT_RESOURCE declares a function where it
  // is used and must name the global one. The static runs it once.
  static const bool s_bDone = [] {
    Q_INIT_RESOURCE(varnik_art);
    return true;
  }();
  (void)s_bDone;
}

namespace {

const std::map<int, const char*> kBitmapFiles = {
    {IDB_TREE_IMAGES, ":/varnik/art/tree_images.svg"},
    {IDB_LIST_IMAGES, ":/varnik/art/list_images.svg"},
    {IDB_LOGIN, ":/varnik/art/login.svg"},
    {IDB_ABOUT, ":/varnik/art/about.svg"},
    {IDB_QUERY_IMAGES, ":/varnik/art/query_images.svg"},
};

const std::map<int, const char*> kIconFiles = {
    {IDI_MAINFRAME, ":/varnik/art/app.svg"},
    {IDI_TABLES, ":/varnik/art/tables.svg"},
    {IDI_GRID, ":/varnik/art/grid.svg"},
    {IDI_QUERY_TITLE, ":/varnik/art/query_title.svg"},
    {IDI_ADV_QUERY_TITLE, ":/varnik/art/adv_query_title.svg"},
    {IDI_HELP_MARK, ":/varnik/art/help_mark.svg"},
    {IDI_SORT_ASCENDING, ":/varnik/art/sort_ascending.svg"},
    {IDI_SORT_DESCENDING, ":/varnik/art/sort_descending.svg"},
};

const std::map<int, const char*> kStrings = {
    {IDS_TITLE_FORMAT, "%s - Tessaly Varnik"},
    {IDS_ABOUT_BUILD, "Feature Pack 3 - Build: %s"},
};

const char* const kToolBarFile = ":/varnik/art/toolbar.svg";
constexpr int kToolBarImageSize = 16;

// Renders an SVG file at scale times its own size; null when missing.
QPixmap Render(const char* pszFile, int nScale = 1) {
  EnsureArtRegistered();
  QSvgRenderer renderer{QString::fromLatin1(pszFile)};
  if (!renderer.isValid()) return {};
  QPixmap pixmap(renderer.defaultSize() * nScale);
  // A new pixmap's content is undefined, so it is cleared before the drawing goes over it.
  pixmap.fill(Qt::transparent);
  QPainter painter(&pixmap);
  renderer.render(&painter);
  return pixmap;
}

const char* Find(const std::map<int, const char*>& files, int nId) {
  auto it = files.find(nId);
  return it == files.end() ? nullptr : it->second;
}

std::vector<QPixmap> Cut(const QPixmap& strip, int nImageWidth) {
  std::vector<QPixmap> images;
  // The width is tested before the modulo, which would divide by zero. A strip 64 wide cut at 16
  // gives images from x 0, 16, 32 and 48; at 24 the remainder is 16 and nothing is returned.
  if (strip.isNull() || nImageWidth <= 0 || strip.width() % nImageWidth != 0) return images;
  for (int x = 0; x < strip.width(); x += nImageWidth)
    images.push_back(strip.copy(x, 0, nImageWidth, strip.height()));
  return images;
}

}  // namespace

QPixmap LoadBitmap(int nBitmapId) {
  const char* pszFile = Find(kBitmapFiles, nBitmapId);
  return pszFile ? Render(pszFile) : QPixmap();
}

std::vector<QPixmap> LoadImageStrip(int nBitmapId, int nImageWidth) {
  return Cut(LoadBitmap(nBitmapId), nImageWidth);
}

std::vector<QPixmap> LoadToolBarImages() { return Cut(Render(kToolBarFile), kToolBarImageSize); }

QIcon LoadIcon(int nIconId) {
  const char* pszFile = Find(kIconFiles, nIconId);
  QIcon icon;
  if (!pszFile) return icon;
  // Each size is drawn from the vectors, so a dense screen gets a sharp picture: an 8x8 drawing
  // gives 8, 16 and 32 pixels.
  for (int nScale : {1, 2, 4}) icon.addPixmap(Render(pszFile, nScale));
  return icon;
}

QPixmap LoadIconPixmap(int nIconId) {
  const char* pszFile = Find(kIconFiles, nIconId);
  return pszFile ? Render(pszFile) : QPixmap();
}

QString LoadResourceString(int nStringId) {
  const char* pszText = Find(kStrings, nStringId);
  return pszText ? QString::fromUtf8(pszText) : QString();
}

QString FormatResourceString(int nStringId, const QString& arg) {
  QString text = LoadResourceString(nStringId);
  const qsizetype nAt = text.indexOf(QLatin1String("%s"));
  // 2 is the length of "%s". A "%s" inside arg stays as it is.
  if (nAt >= 0) text.replace(nAt, 2, arg);
  return text;
}

QString FileVersionResource() { return QString::fromLatin1(VARNIK_FILE_VERSION); }
