// UUID v4 sous sa forme texte de 36 caractères.
#include "app/identifiants.hpp"

#include <sodium.h>

#include <cstdio>

namespace suite {

std::string nouvel_id() {
  unsigned char o[16];
  randombytes_buf(o, sizeof o);
  o[6] = (o[6] & 0x0F) | 0x40;  // version 4
  o[8] = (o[8] & 0x3F) | 0x80;  // variante RFC 4122
  char texte[37];
  std::snprintf(texte, sizeof texte,
                "%02x%02x%02x%02x-%02x%02x-%02x%02x-%02x%02x-%02x%02x%02x%02x%02x%02x", o[0], o[1],
                o[2], o[3], o[4], o[5], o[6], o[7], o[8], o[9], o[10], o[11], o[12], o[13], o[14], o[15]);
  return texte;
}

}  // namespace suite
