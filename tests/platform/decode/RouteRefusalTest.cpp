// With no decode route installed nothing is decoded: each route refuses in
// words naming the file, and a route installed again serves at once.

#include "platform/image/PictureDecodeRoute.h"
#include "platform/media/ClipDecodeRoute.h"
#include "platform/media/MediaProbeRoute.h"
#include "platform/media/MediaStreamRoute.h"
#include "platform/media/SoundStreamRoute.h"

#include <QImage>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>
#include <utility>
#include <vector>

namespace tessaly {
namespace {

// Removes every route for its life; the ones it found are put back after.
class NoRoutes {
 public:
  // Each install(nullptr) hands back the set it replaced, so the routes present before the test
  // are held here until the destructor.
  NoRoutes()
      : pictures_(PictureDecodeRoute::install(nullptr)),
        probes_(MediaProbeRoute::install(nullptr)),
        clips_(ClipDecodeRoute::install(nullptr)),
        streams_(MediaStreamRoute::install(nullptr)),
        sounds_(SoundStreamRoute::install(nullptr)) {}
  // Puts each held set back through the same install call, discarding what install returns. A
  // route that was absent goes back as null.
  ~NoRoutes() {
    PictureDecodeRoute::install(std::move(pictures_));
    MediaProbeRoute::install(std::move(probes_));
    ClipDecodeRoute::install(std::move(clips_));
    MediaStreamRoute::install(std::move(streams_));
    SoundStreamRoute::install(std::move(sounds_));
  }

 private:
  std::shared_ptr<const PictureDecodeRoute::Decoders> pictures_;
  std::shared_ptr<const MediaProbeRoute::Probes> probes_;
  std::shared_ptr<const ClipDecodeRoute::Readers> clips_;
  std::shared_ptr<const MediaStreamRoute::Streams> streams_;
  std::shared_ptr<const SoundStreamRoute::Streams> sounds_;
};

TEST(RouteRefusalTest, WithNoRouteEveryDecodeIsRefusedInWords) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  // A picture any reader would take: only the missing route can refuse it.
  const QString photo = dir.filePath("photo.png");
  QImage picture(8, 8, QImage::Format_RGB32);
  picture.fill(Qt::darkGreen);
  ASSERT_TRUE(picture.save(photo));
  // The clip is never written, so its roads can only show that the refusal still names the path.
  const QString clip = dir.filePath("clip.mp4");

  // Each road pairs a name with a call that yields the refusal text. A call that succeeds yields
  // an empty string, which then fails both checks below.
  const std::vector<std::pair<const char*, std::function<QString()>>> roads = {
      {"picture file", [&] { return PictureDecodeRoute::decodeFile(photo).error; }},
      {"picture bytes", [&] { return PictureDecodeRoute::decodeData("bytes", {}, photo).error; }},
      {"clip probe", [&] { QString e; return MediaProbeRoute::probeClip(clip, &e).hasVideo ? QString() : e; }},
      {"sound probe", [&] { QString e; return MediaProbeRoute::probeSound(clip, &e).hasAudio ? QString() : e; }},
      {"clip open", [&] { QString e; return ClipDecodeRoute::open(clip, &e).hasVideo ? QString() : e; }},
      {"clip still", [&] { QString e; return ClipDecodeRoute::still(clip, 1.0, {}, &e).isNull() ? e : QString(); }},
      {"clip stream", [&] { QString e; return MediaStreamRoute::openClip(clip, {}, 2, &e) ? QString() : e; }},
      {"sound stream", [&] { QString e; return SoundStreamRoute::openSound(clip, {}, &e) ? QString() : e; }},
      {"picture edit", [&] { return PictureDecodeRoute::editFile(photo, PictureEdit::quarterTurn()).error(); }},
  };
  {
    NoRoutes none;
    for (const auto& [road, refusal] : roads) {
      SCOPED_TRACE(road);
      // The call runs while the routes are removed, so whatever it returns is the refusal text for
      // this road.
      const QString why = refusal();
      EXPECT_TRUE(why.contains("was not") && why.contains("is set up in this program")) << qPrintable(why);
      // The first letter picks the file to look for. "picture file", "picture bytes" and "picture
      // edit" start with 'p' and must name the photo; every other road must name the clip.
      EXPECT_TRUE(why.contains(road[0] == 'p' ? photo : clip)) << qPrintable(why);
    }
  }
  // By now the NoRoutes scope has closed and its destructor has reinstalled the picture route, so
  // this decode succeeds without any further setup.
  EXPECT_TRUE(PictureDecodeRoute::decodeFile(photo).ok()) << "the routes found before are back";
}

}  // namespace
}  // namespace tessaly
