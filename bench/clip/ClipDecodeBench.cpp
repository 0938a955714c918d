// Decode-and-upload frames per second of a 1080p30 clip through the clip
// reader and a GL texture, against the ffmpeg tool decoding the same clip
// (to nothing) in the same run. Prints both rates and their ratio.

#include "platform/Task.h"
#include "platform/TemporaryDirectory.h"
#include "platform/decode/InProcessDecoding.h"
#include "platform/gl/GLContext.h"
#include "platform/media/ClipReader.h"
#include "render/GLHeaders.h"

#include <QElapsedTimer>
#include <QGuiApplication>

#include <cstdio>

using namespace tessaly;

int main(int argc, char** argv) {
  // Pictures and clips decode in this process (the application decodes them
  // in helper processes only).
  tessaly::installInProcessDecoding();
  QGuiApplication app(argc, argv);
  const QString clip = TemporaryDirectory() + "/bench_1080p30.mp4";
  const double seconds = 5.0;
  const auto made = Task::run(Task::findExecutable("ffmpeg"),
                              {"-loglevel", "error", "-y", "-f", "lavfi", "-i",
                               QString("testsrc2=size=1920x1080:rate=30:duration=%1").arg(seconds), "-c:v", "libx264",
                               "-preset", "veryfast", "-pix_fmt", "yuv420p", clip},
                              300000);
  if (!made.ok()) {
    std::fprintf(stderr, "cannot make the clip: %s\n", made.standardError.constData());
    return 1;
  }
  QElapsedTimer timer;
  timer.start();
  const auto plain = Task::run(Task::findExecutable("ffmpeg"),
                               {"-loglevel", "error", "-i", clip, "-f", "null", "-"}, 300000);
  const double plainSeconds = timer.nsecsElapsed() / 1e9;
  if (!plain.ok()) return 1;

  auto context = GLContext::create();
  if (!context || !context->makeCurrent()) {
    std::fprintf(stderr, "no GL context\n");
    return 1;
  }
  QString error;
  auto reader = ClipReader::open(clip, &error);
  if (!reader) {
    std::fprintf(stderr, "%s\n", qPrintable(error));
    return 1;
  }
  GLuint texture = 0;
  glGenTextures(1, &texture);
  glBindTexture(GL_TEXTURE_2D, texture);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 1920, 1080, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
  timer.restart();
  ClipFrame frame;
  int frames = 0;
  while (reader->readNextFrame(&frame)) {
    glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, frame.width, frame.height, GL_RGBA, GL_UNSIGNED_BYTE,
                    frame.pixels);
    ++frames;
  }
  glFinish();
  const double ourSeconds = timer.nsecsElapsed() / 1e9;
  glDeleteTextures(1, &texture);
  const double plainFps = seconds * 30 / plainSeconds;
  const double ourFps = frames / ourSeconds;
  std::printf("ffmpeg decode: %.1f fps; clip reader decode+convert+upload: %.1f fps (%d frames); ratio %.2f\n",
              plainFps, ourFps, frames, ourFps / plainFps);
  return 0;
}
