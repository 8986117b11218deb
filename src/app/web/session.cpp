// Encodage base64url(JSON) "." base64url(HMAC) de la session.
#include "app/web/session.hpp"

#include <sodium.h>

namespace suite {

namespace {

// Au-delà, le cookie ne peut pas venir de nous : les navigateurs plafonnent à 4 Kio.
constexpr size_t TAILLE_MAX_COOKIE = 4096;
// Signing writes this key into the payload and reading strips it. A session whose own data uses
// "_exp" has that value overwritten by signer_session and removed by lire_session.
constexpr const char* CLE_ECHEANCE = "_exp";

// Decoding never yields more bytes than input characters, so a buffer the size of the text is
// enough; it is then cut to the decoded length. Any character outside the URL-safe alphabet, or
// any padding, makes this return nullopt.
std::optional<std::string> depuis_base64url(std::string_view texte) {
  std::string octets(texte.size(), '\0');
  size_t longueur = 0;
  if (sodium_base642bin(reinterpret_cast<unsigned char*>(octets.data()), octets.size(), texte.data(),
                        texte.size(), nullptr, &longueur, nullptr,
                        sodium_base64_VARIANT_URLSAFE_NO_PADDING) != 0)
    return std::nullopt;
  octets.resize(longueur);
  return octets;
}

// Returns the raw 32-byte HMAC-SHA256 of the data, keyed with the whole key string. It is not
// encoded; callers base64url it or compare it byte for byte.
std::string signature(std::string_view donnees, const std::string& cle) {
  unsigned char mac[crypto_auth_hmacsha256_BYTES];
  crypto_auth_hmacsha256_state etat;
  crypto_auth_hmacsha256_init(&etat, reinterpret_cast<const unsigned char*>(cle.data()), cle.size());
  crypto_auth_hmacsha256_update(&etat, reinterpret_cast<const unsigned char*>(donnees.data()),
                                donnees.size());
  crypto_auth_hmacsha256_final(&etat, mac);
  return std::string(reinterpret_cast<char*>(mac), sizeof mac);
}

long long secondes(std::chrono::system_clock::time_point t) {
  return std::chrono::duration_cast<std::chrono::seconds>(t.time_since_epoch()).count();
}

}  // namespace

// sodium_base64_ENCODED_LEN counts the terminating NUL, hence the resize by one.
std::string base64url(std::string_view octets) {
  const auto variante = sodium_base64_VARIANT_URLSAFE_NO_PADDING;
  std::string s(sodium_base64_ENCODED_LEN(octets.size(), variante), '\0');
  sodium_bin2base64(s.data(), s.size(), reinterpret_cast<const unsigned char*>(octets.data()),
                    octets.size(), variante);
  s.resize(s.size() - 1);  // le zéro final
  return s;
}

nlohmann::json lire_session(std::optional<std::string_view> cookie, const std::string& cle,
                            std::chrono::system_clock::time_point maintenant) {
  auto vide = nlohmann::json::object();
  // The size is checked before any decoding or HMAC work, so an oversized header costs nothing.
  if (!cookie || cookie->size() > TAILLE_MAX_COOKIE) return vide;
  auto point = cookie->find('.');
  if (point == std::string_view::npos) return vide;
  auto charge = cookie->substr(0, point);
  auto mac = depuis_base64url(cookie->substr(point + 1));
  // The MAC covers the base64url text of the payload, not the decoded JSON. signer_session must
  // therefore sign exactly the encoded string it puts before the dot.
  auto attendu = signature(charge, cle);
  // The length check must come first because sodium_memcmp compares a fixed length. It compares in
  // constant time.
  if (!mac || mac->size() != attendu.size() ||
      sodium_memcmp(mac->data(), attendu.data(), attendu.size()) != 0)
    return vide;
  auto texte = depuis_base64url(charge);
  if (!texte) return vide;
  // Parsing with exceptions off turns invalid JSON into a discarded value that is not an object,
  // so the next test returns the empty session.
  auto session = nlohmann::json::parse(*texte, nullptr, false);
  // Only an expiry strictly before now is refused. With _exp = 1000, a read at second 1000 still
  // succeeds and a read at 1001 returns the empty object.
  if (!session.is_object() || !session.contains(CLE_ECHEANCE) ||
      !session[CLE_ECHEANCE].is_number_integer() ||
      session[CLE_ECHEANCE].get<long long>() < secondes(maintenant))
    return vide;
  session.erase(CLE_ECHEANCE);
  return session;
}

std::string signer_session(nlohmann::json session, const std::string& cle, int duree,
                           std::chrono::system_clock::time_point maintenant) {
  // With now at 1000 s and duree 28800, _exp becomes 29800.
  session[CLE_ECHEANCE] = secondes(maintenant) + duree;
  // The replace handler substitutes invalid UTF-8 in strings instead of letting dump throw.
  auto charge = base64url(session.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
  return charge + "." + base64url(signature(charge, cle));
}

}  // namespace suite
