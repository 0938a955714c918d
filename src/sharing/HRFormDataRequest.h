#pragma once
// A POST request whose body is a form: named values and files, sent
// URL-encoded ("a=1&b=2") or as multipart/form-data. A form with any file
// goes out as multipart, and its body is streamed from disk: the files are
// read while the request is sent, never held in memory.
//
// Fill it on one thread before it starts. A file that does not exist fails
// the request at once (code 6, "No file exists at <path>"), reported to the
// owners set at that moment; started later, the request ends without a
// second report and without connecting.

#include "sharing/HRHTTPRequest.h"

#include <QVariant>

namespace tessaly {

enum HRPostFormat { HRMultipartFormDataPostFormat = 0, HRURLEncodedPostFormat = 1 };

class HRFormDataRequest : public HRHTTPRequest {
 public:
  struct FilePart {
    QString key;
    QString fileName;
    QString contentType;
    QString path;     // a file to read, or
    QByteArray data;  // bytes given directly (when path is empty)
  };

  static std::shared_ptr<HRFormDataRequest> requestWithURL(const QUrl& url);
  HRHTTPRequest::Ptr copy() const override;

  // A null QVariant is not added; other values are sent as their text.
  void addPostValue(const QVariant& value, const QString& key);
  void setPostValue(const QVariant& value, const QString& key);
  void addFile(const QString& path, const QString& key);
  // An empty file name becomes the path's last component; an empty content
  // type is looked up from the file name's extension.
  void addFile(const QString& path, const QString& fileName, const QString& contentType, const QString& key);
  void setFile(const QString& path, const QString& key);
  void setFile(const QString& path, const QString& fileName, const QString& contentType, const QString& key);
  void addData(const QByteArray& data, const QString& key);  // file name "file"
  // An empty content type becomes "application/octet-stream".
  void addData(const QByteArray& data, const QString& fileName, const QString& contentType, const QString& key);
  void setData(const QByteArray& data, const QString& key);
  void setData(const QByteArray& data, const QString& fileName, const QString& contentType, const QString& key);

  QList<std::pair<QString, QString>> postData() const { return postData_; }
  QList<FilePart> fileData() const { return fileData_; }
  int postFormat() const { return postFormat_; }
  void setPostFormat(int format) { postFormat_ = format; }
  // The IANA name of the encoding every text of the body is written in.
  QString stringEncoding() const { return stringEncoding_; }
  void setStringEncoding(const QString& charset) { stringEncoding_ = charset; }

  void buildPostBody() override;
  // Percent-escapes a form key or value in the form's encoding; empty when
  // the text cannot be written in it.
  QString encodeURL(const QString& text) const;

 protected:
  explicit HRFormDataRequest(const QUrl& url);

 private:
  void buildMultipartFormDataPostBody();
  void buildURLEncodedPostBody();
  void appendPostString(const QString& text);

  QList<std::pair<QString, QString>> postData_;
  QList<FilePart> fileData_;
  int postFormat_ = HRURLEncodedPostFormat;
  QString stringEncoding_;
};

}  // namespace tessaly
