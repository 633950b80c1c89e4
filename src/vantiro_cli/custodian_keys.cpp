// Custodian keys: the --to public keys the shares are sealed for (a keygen public file, an
// age recipient given directly or in a file, an OpenPGP certificate) and the --key secret keys that open them (a
// keygen key file of 32 bytes, or an age identity file).
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "cli_internal.h"
#include "crypt.h"
#include "file_io.h"

namespace cli {

namespace {

// Largest --to or --key file read: an age identity or recipient file with its comments.
constexpr size_t kKeyFileMax = 4096;

constexpr char kRecipientPrefix[] = "age1";
constexpr char kIdentityPrefix[] = "AGE-SECRET-KEY-1";

bool starts_with(const char* s, size_t len, const char* prefix) {
  const size_t n = std::strlen(prefix);
  return len >= n && std::memcmp(s, prefix, n) == 0;
}

// The one line of a key file that is neither blank nor a '#' comment, without its line
// end (LF or CRLF); false when there is none or more than one.
bool only_key_line(const uint8_t* buf, size_t len, const char** line, size_t* line_len) {
  const char* text = reinterpret_cast<const char*>(buf);
  int found = 0;
  size_t i = 0;
  while (i < len) {
    const void* nl = std::memchr(text + i, '\n', len - i);
    const size_t end = nl != nullptr ? static_cast<size_t>(static_cast<const char*>(nl) - text) : len;
    size_t n = end - i;
    if (n > 0 && text[i + n - 1] == '\r') --n;
    size_t blank = 0;
    while (blank < n && (text[i + blank] == ' ' || text[i + blank] == '\t')) ++blank;
    if (blank < n && text[i] != '#') {
      *line = text + i;
      *line_len = n;
      ++found;
    }
    i = end + 1;
  }
  return found == 1;
}

// A custodian public key file as keygen writes it: 64 lower-case hex digits with an
// optional LF or CRLF. 32 raw bytes are what keygen wrote as the secret key before, so
// they are never read as a public one.
bool parse_hex_public_key(const uint8_t* buf, size_t len, uint8_t pk[32]) {
  if (len == 65 && buf[64] == '\n') len = 64;
  if (len == 66 && buf[64] == '\r' && buf[65] == '\n') len = 64;
  return len == 64 && vantiro_unhex(reinterpret_cast<const char*>(buf), 64, pk) == 0;
}

enum recipient_found {
  FOUND_NONE,
  FOUND_KEY,
  FOUND_RAW_SECRET,
  FOUND_IDENTITY,
  FOUND_PGP_SECRET,
  FOUND_REFUSED,  // refused, and said why
};

// Largest OpenPGP certificate read: its signatures may run to many kilobytes.
constexpr size_t kCertFileMax = 256 * 1024;

bool is_public_key_block(const uint8_t* buf, size_t len) {
  // Armored, or a packet stream starting with a public-key packet (tag 6, old or new format).
  return openpgp_is_armored(buf, len, OPENPGP_ARMOR_PUBLIC_KEY) != 0 ||
         (len > 0 && (buf[0] == 0x98 || buf[0] == 0x99 || buf[0] == 0x9A || buf[0] == 0xC6));
}

bool is_secret_key_block(const uint8_t* buf, size_t len) {
  constexpr char kArmor[] = "-----BEGIN PGP PRIVATE KEY BLOCK-----";
  size_t i = 0;
  while (i < len && (buf[i] == ' ' || buf[i] == '\t' || buf[i] == '\r' || buf[i] == '\n')) ++i;
  return (len - i >= sizeof kArmor - 1 && std::memcmp(buf + i, kArmor, sizeof kArmor - 1) == 0) ||
         (len > 0 && (buf[0] == 0x94 || buf[0] == 0x95 || buf[0] == 0x96 || buf[0] == 0xC5));
}

// An OpenPGP certificate, checked at the machine's time: its subkey's key into pk and the
// whole of what sealing needs into cert. Prints why it is refused.
recipient_found parse_certificate(const char* arg, const uint8_t* buf, size_t len, uint8_t pk[32],
                                  openpgp_cert* cert) {
  uint8_t* binary = nullptr;
  if (openpgp_is_armored(buf, len, OPENPGP_ARMOR_PUBLIC_KEY) != 0) {
    binary = alloc_zeroed(len);
    size_t binary_len = 0;
    if (binary == nullptr) return FOUND_REFUSED;
    if (openpgp_dearmor(buf, len, OPENPGP_ARMOR_PUBLIC_KEY, binary, len, &binary_len) != 0) {
      std::free(binary);
      return FOUND_NONE;
    }
    buf = binary;
    len = binary_len;
  }
  char reason[OPENPGP_REASON_MAX] = {};
  const int rc = openpgp_cert_read(buf, len, static_cast<uint64_t>(std::time(nullptr)), cert,
                                   reason);
  std::free(binary);
  if (rc == OPENPGP_CERT_OK) {
    std::memcpy(pk, cert->subkey, 32);
    return FOUND_KEY;
  }
  if (rc == OPENPGP_CERT_PRIMARY)
    print_error("ERROR: %s: only certificates with an Ed25519 primary key can be checked\n",
                 shown(arg));
  else if (rc == OPENPGP_CERT_NO_SUBKEY)
    print_error("ERROR: %s has no usable Curve25519 encryption subkey (%s)\n", shown(arg),
                 reason);
  else if (rc == OPENPGP_CERT_NO_USER_ID)
    print_error("ERROR: %s has no user ID that its key certifies\n", shown(arg));
  else
    return FOUND_NONE;
  return FOUND_REFUSED;
}

// What a --to operand names: an age recipient given directly (unless a file has that
// name), or a file holding a keygen public key, one age recipient or an OpenPGP
// certificate. A file holding a secret key instead is told apart, raw, as an age identity
// or as an OpenPGP secret key.
recipient_found parse_recipient(const char* arg, uint8_t pk[32], uint8_t* form,
                                openpgp_cert* cert, int* read_rc) {
  *read_rc = 0;
  const size_t arg_len = std::strlen(arg);
  if (starts_with(arg, arg_len, kRecipientPrefix) && !cli_path_exists(arg)) {
    *form = VANTIRO_FORM_AGE;
    return age_recipient_decode(arg, arg_len, pk) == 0 ? FOUND_KEY : FOUND_NONE;
  }
  uint8_t* buf = alloc_zeroed(kCertFileMax);
  if (buf == nullptr) {
    *read_rc = -1;
    return FOUND_NONE;
  }
  size_t len = 0;
  *read_rc = read_small_file(arg, buf, kCertFileMax, &len);
  recipient_found found = FOUND_NONE;
  const char* line = nullptr;
  size_t line_len = 0;
  if (*read_rc != 0) {
    found = FOUND_NONE;
  } else if (parse_hex_public_key(buf, len, pk)) {
    *form = VANTIRO_FORM_SEALED;
    found = FOUND_KEY;
  } else if (len == 32) {
    found = FOUND_RAW_SECRET;
  } else if (is_secret_key_block(buf, len)) {
    found = FOUND_PGP_SECRET;
  } else if (is_public_key_block(buf, len)) {
    *form = VANTIRO_FORM_OPENPGP;
    found = parse_certificate(arg, buf, len, pk, cert);
  } else if (len <= kKeyFileMax && only_key_line(buf, len, &line, &line_len)) {
    if (starts_with(line, line_len, kIdentityPrefix)) {
      found = FOUND_IDENTITY;
    } else if (age_recipient_decode(line, line_len, pk) == 0) {
      *form = VANTIRO_FORM_AGE;
      found = FOUND_KEY;
    }
  }
  // It may be a secret key given by mistake: nothing of it stays or is shown.
  secure_zero(buf, kCertFileMax);
  std::free(buf);
  return found;
}

// A --key file: 32 raw bytes (keygen's key files of before) or one age identity, with
// comment and blank lines. The file's copy of the key is wiped.
bool parse_secret_key(const uint8_t* buf, size_t len, uint8_t sk[32]) {
  if (len == 32) {
    std::memcpy(sk, buf, 32);
    return true;
  }
  const char* line = nullptr;
  size_t line_len = 0;
  return only_key_line(buf, len, &line, &line_len) &&
         age_identity_decode(line, line_len, sk) == 0;
}

}  // namespace

bool read_custodian_keys(const cmd_options& o, custodian_keys* keys) {
  keys->count = 0;
  for (int i = 0; i < o.key_count; ++i) {
    // Standard input goes through a stdio buffer that would keep the key.
    if (is_stdin(o.key[i])) {
      print_error("ERROR: --key takes a file, not standard input\n");
      wipe_custodian_keys(keys);
      return false;
    }
    uint8_t buf[kKeyFileMax];
    size_t len = 0;
    const int rc = read_small_file(o.key[i], buf, sizeof buf, &len);
    const bool parsed = rc == 0 && parse_secret_key(buf, len, keys->sk[i]);
    secure_zero(buf, sizeof buf);
    if (!parsed) {
      if (rc != -1) print_error("ERROR: %s is not a custodian key\n", shown(o.key[i]));
      wipe_custodian_keys(keys);
      return false;
    }
    keys->path[i] = o.key[i];
    vantiro_custodian_public(keys->sk[i], keys->pk[i]);
    transcript_custodian(o.key[i], keys->pk[i]);
    keys->count = i + 1;
  }
  return true;
}

void wipe_custodian_keys(custodian_keys* keys) {
  secure_zero(keys->sk, sizeof keys->sk);
  keys->count = 0;
}

bool read_recipients(const cmd_options& o, int n, custodian_list* to) {
  if (o.to_count != n) {
    print_error("ERROR: %d shares need %d --to keys, one per share in share order\n", n,
                 n);
    return false;
  }
  to->count = 0;
  for (int i = 0; i < n; ++i) {
    uint8_t* pk = to->pk[i];
    int read_rc = 0;
    const recipient_found found = parse_recipient(o.to[i], pk, &to->form[i], &to->cert[i], &read_rc);
    if (read_rc == -1 || found == FOUND_REFUSED) return false;
    if (found == FOUND_PGP_SECRET) {
      print_error("ERROR: %s is not a custodian public key (it holds an OpenPGP secret key; "
                   "give the certificate: gpg --export --armor <fingerprint>)\n",
                   shown(o.to[i]));
      return false;
    }
    if (found == FOUND_RAW_SECRET) {
      print_error("ERROR: %s is not a custodian public key (a 32-byte file is a secret key; "
                   "give its .pub file)\n",
                   shown(o.to[i]));
      return false;
    }
    if (found == FOUND_IDENTITY) {
      print_error("ERROR: %s is not a custodian public key (it holds an age identity, a secret "
                   "key; give its recipient, age1..., or its .pub file)\n",
                   shown(o.to[i]));
      return false;
    }
    if (found != FOUND_KEY) {
      print_error("ERROR: %s is not a custodian public key\n", shown(o.to[i]));
      return false;
    }
    if (vantiro_custodian_key_has_small_order(pk) != 0 ||
        vantiro_custodian_key_is_canonical(pk) == 0) {
      print_error("ERROR: %s is not a usable custodian key\n", shown(o.to[i]));
      return false;
    }
    // A keygen key and the age recipient of the same key are one custodian.
    for (int j = 0; j < i; ++j) {
      if (std::memcmp(to->pk[j], pk, 32) != 0) continue;
      print_error("ERROR: %s and %s are the same custodian key; each share goes to its own "
                   "custodian\n",
                   shown(o.to[j]), shown(o.to[i]));
      return false;
    }
    to->count = i + 1;
  }
  return true;
}

}  // namespace cli
