#pragma once
// Where the GData client talks to and how it names itself there: the
// provider's endpoints, the OAuth 2.0 client identifier and secret and the
// video service's developer key. They are settings, not code: the values
// ship in the resource file gdata/GDataService.ini, and a file of the same
// name in the user's configuration folder ($XDG_CONFIG_HOME/Tessaly/) may
// override any of them.
//
// shared() is read once, on first use; tests replace it with setShared().

#include <QString>
#include <QUrl>

namespace tessaly {

struct GDataServiceSettings {
  // ClientLogin
  QString clientLoginHost;
  // OAuth 2.0
  QUrl authorizationURL;
  QUrl tokenURL;
  QUrl revokeURL;
  QUrl userInfoURL;
  QString emailScope;
  QString profileScope;
  QString clientID;
  QString clientSecret;
  // The video service
  QString youTubeFeedRoot;    // ends in "/feeds/"
  QString youTubeUploadRoot;  // ends in "/resumable/feeds/"
  QString youTubeDeveloperKey;

  // Values from an INI file; keys missing there keep the values of `base`.
  static GDataServiceSettings loadFromFile(const QString& path, const GDataServiceSettings& base = {});
  static const GDataServiceSettings& shared();
  static void setShared(const GDataServiceSettings& settings);
};

}  // namespace tessaly
