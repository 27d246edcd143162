/*
 * Stands in as the QDesktopServices handler of one scheme: openUrl calls for it reach Open, which
 * records each URL, until the destructor unregisters it.
 */
#include "testsupport/window/url_recorder.h"

#include <QDesktopServices>

namespace lumerin::testsupport {

UrlRecorder::UrlRecorder(const QString& scheme) : scheme_(scheme) { Accept(); }

UrlRecorder::~UrlRecorder() { QDesktopServices::unsetUrlHandler(scheme_); }

void UrlRecorder::Accept() { QDesktopServices::setUrlHandler(scheme_, this, "Open"); }

// No slot of this name exists, so invoking the handler fails.
void UrlRecorder::Refuse() { QDesktopServices::setUrlHandler(scheme_, this, "NoSuchSlot"); }

void UrlRecorder::Open(const QUrl& url) { opened.push_back(url); }

}  // namespace lumerin::testsupport
