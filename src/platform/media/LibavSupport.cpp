/*
 * Gives libav's log level and error text one shared place for every file of the media layer.
 */
#include "platform/media/LibavSupport.h"

extern "C" {
#include <libavutil/error.h>
#include <libavutil/log.h>
}

#include <mutex>

namespace tessaly::media {

void quietLibavLog() {
  static std::once_flag once;
  // call_once sets the level a single time, whichever thread enters first.
  std::call_once(once, [] { av_log_set_level(AV_LOG_ERROR); });
}

QString avErrorText(int code) {
  char text[AV_ERROR_MAX_STRING_SIZE] = {};
  av_strerror(code, text, sizeof text);
  return QString::fromUtf8(text);
}

}  // namespace tessaly::media
