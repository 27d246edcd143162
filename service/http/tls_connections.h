// libmicrohttpd serving TLS with a ServedCertificate.
//
// The daemon is started with MHD_USE_TLS and the options below, which hold
// no certificate: each connection is given the ServedCertificate's current
// credentials when libmicrohttpd announces it (its TLS session is made by
// then, its handshake not begun). A session that somehow was not given them
// finds no certificate and its handshake fails; nothing stale is served.
#ifndef LUMERIN_SERVICE_HTTP_TLS_CONNECTIONS_H_
#define LUMERIN_SERVICE_HTTP_TLS_CONNECTIONS_H_

#include "service/http/served_certificate.h"

struct MHD_Connection;
struct MHD_OptionItem;

namespace lumerin {

// The daemon options (for MHD_OPTION_ARRAY) of a daemon that serves TLS when
// `tls`, else an empty list.
[[nodiscard]] const MHD_OptionItem* TlsDaemonOptions(bool tls);

// Gives the TLS session of the newly started `connection` the current
// credentials of `certificate`; nothing for a connection without TLS.
void ServeCertificateOn(MHD_Connection* connection, const ServedCertificate& certificate);

}  // namespace lumerin

#endif  // LUMERIN_SERVICE_HTTP_TLS_CONNECTIONS_H_
