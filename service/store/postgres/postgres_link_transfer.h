// Copying links out of and into PostgreSQL (link_transfer.h).
//
// The export reads one snapshot of the database (a read-only, repeatable
// read transaction with a cursor), so a service may go on storing links
// meanwhile and the copy is still consistent: every URL's first code (the
// row with url_key), then its further codes, each part in the order of
// creation. The import creates or migrates the schema first; a link whose
// URL already has a first code there is stored as a further code, and the
// service may keep running on the database while links are imported.
#ifndef LUMERIN_SERVICE_STORE_POSTGRES_POSTGRES_LINK_TRANSFER_H_
#define LUMERIN_SERVICE_STORE_POSTGRES_POSTGRES_LINK_TRANSFER_H_

#include <memory>
#include <string>

#include "service/store/link_transfer.h"

namespace lumerin {

// Reads the links of the PostgreSQL database `uri`. On failure says why,
// naming the database but never the password.
[[nodiscard]] StatusOr<std::unique_ptr<LinkExport>> OpenPostgresLinkExport(const std::string& uri);

// Writes links into the PostgreSQL database `uri` (its schema created or
// migrated first). On failure says why, never naming the password.
[[nodiscard]] StatusOr<std::unique_ptr<LinkImport>> OpenPostgresLinkImport(const std::string& uri);

}  // namespace lumerin

#endif  // LUMERIN_SERVICE_STORE_POSTGRES_POSTGRES_LINK_TRANSFER_H_
