#pragma once
// Burns a caption into a slide picture.
//
// Geometry (pixels of the picture, origin at its bottom-left, y up; W x H is
// the picture's size):
//   - the caption is laid out centred in a frame at (offsetX, offsetY) that
//     is W wide and max(H, 200) high, lines from the frame's top; so with
//     both offsets 0 it stands centred at the picture's top edge, a positive
//     offsetX moves it right and a positive offsetY moves it up;
//   - the font is the stored name mapped by FontResolver, at exactly
//     fontSize pixels; the text is drawn in the caption colour (with its
//     alpha) over a shadow offset by (s, -s), s = fontSize / 20, blurred 10
//     (a Gaussian of sigma 5), opaque black;
//   - the caption turns by angle degrees (counter-clockwise for positive
//     values) about the point (offsetX + leftMost + frameSize.width / 2,
//     H - (frameSize.height / 2 - offsetY)), where frameSize is the size the
//     text needs within W x H and leftMost the smallest line origin x;
//   - with the outline flag (caption positioning mode) the text block
//     (offsetX + leftMost, H + offsetY - frameSize.height, frameSize) gets a
//     white dashed border, 6 wide, dashes 16 on and 6 off, with a white glow
//     (blur 10, no offset), drawn before the text and turned with it.
// The result is opaque: the picture drawn over black, W x H, Format_RGB32.
//
// A picture decoded smaller than the photo (photoSize, the photo's own size)
// gets the caption the photo at its own size would get, scaled with it:
// every length above (the font size, offsets, the 200 of the frame, the
// blur, outline and dashes) is laid out in the photo's pixels and drawn at
// picture / photoSize, so the result is the full-size one resampled. The
// layout reported is in the photo's pixels.
//
// Any thread (needs a QGuiApplication to exist).

#include <QColor>
#include <QImage>
#include <QPointF>
#include <QSizeF>
#include <QString>

#include <vector>

namespace tessaly {

struct CaptionStyle {
  QString text;
  QString fontName;
  int fontSize = 80;
  QColor color = Qt::green;
  int offsetX = 0;
  int offsetY = 0;
  int angle = 0;  // degrees
};

// What the layout worked out, for callers that keep it (bottom-left origin).
struct CaptionLayout {
  QSizeF frameSize;              // size the text needs within W x H
  std::vector<QPointF> origins;  // line origins within the layout frame
  qreal leftMost = 50000;        // smallest line origin x
};

class CaptionRenderer {
 public:
  // The picture over black with the caption burnt in; an empty caption text
  // leaves the picture alone. A null picture gives a null picture.
  static QImage render(const QImage& picture, const CaptionStyle& style, bool outline,
                       CaptionLayout* layout = nullptr, QSize photoSize = {});
};

}  // namespace tessaly
