#include "service/http/tls_connections.h"

#include <gnutls/abstract.h>
#include <gnutls/gnutls.h>
#include <microhttpd.h>

namespace lumerin {
namespace {

// The daemon's own certificate choice, used only by a session that was not
// given credentials: there is no certificate.
int NoCertificate(gnutls_session_t /*session*/, const gnutls_datum_t* /*caNames*/, int /*caCount*/,
                  const gnutls_pk_algorithm_t* /*algorithms*/, int /*algorithmCount*/,
                  gnutls_pcert_st** /*chain*/, unsigned int* /*chainLength*/,
                  gnutls_privkey_t* /*key*/) {
  return -1;
}

const MHD_OptionItem kTlsOptions[] = {
    {MHD_OPTION_HTTPS_CERT_CALLBACK, 0, reinterpret_cast<void*>(&NoCertificate)},
    {MHD_OPTION_END, 0, nullptr},
};

const MHD_OptionItem kNoOptions[] = {
    {MHD_OPTION_END, 0, nullptr},
};

}  // namespace

const MHD_OptionItem* TlsDaemonOptions(bool tls) { return tls ? kTlsOptions : kNoOptions; }

void ServeCertificateOn(MHD_Connection* connection, const ServedCertificate& certificate) {
  const MHD_ConnectionInfo* info =
      MHD_get_connection_info(connection, MHD_CONNECTION_INFO_GNUTLS_SESSION);
  if (info == nullptr || info->tls_session == nullptr) return;
  certificate.ServeOn(static_cast<gnutls_session_t>(info->tls_session));
}

}  // namespace lumerin
