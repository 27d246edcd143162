// Which record format a text is shortened in. Restoring needs no such choice:
// every record names its format by its marker.
#ifndef LUMERIN_LINKSTORE_SEAL_FORMAT_H_
#define LUMERIN_LINKSTORE_SEAL_FORMAT_H_

namespace lumerin {

// kCompatible: RC4 keyed by the key itself and the hexadecimal form
// (record_format.h), readable by every existing reader of such records.
// kStrong: a key derived with PBKDF2 and AES-256-GCM, with a wrong key and
// any damage detected (codec/strong/strong_record_format.h).
enum class SealFormat { kCompatible, kStrong };

}  // namespace lumerin

#endif  // LUMERIN_LINKSTORE_SEAL_FORMAT_H_
