// Décodage des adresses, des formulaires et des cookies.
#include "app/web/formulaire.hpp"

#include <cctype>

namespace suite {

namespace {

// Digit value in either case, or -1 for any other character; decoder_url reads -1 as "not an
// escape".
int hex(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

std::string Champs::get(std::string_view nom, std::string_view defaut) const {
  auto v = trouver(nom);
  return v ? *v : std::string(defaut);
}

// Linear scan returning the first pair with this exact, case-sensitive name: with "a=1&a=2" both
// get and trouver yield "1".
std::optional<std::string> Champs::trouver(std::string_view nom) const {
  for (const auto& [n, v] : paires_)
    if (n == nom) return v;
  return std::nullopt;
}

std::vector<std::string> Champs::getlist(std::string_view nom) const {
  std::vector<std::string> valeurs;
  for (const auto& [n, v] : paires_)
    if (n == nom) valeurs.push_back(v);
  return valeurs;
}

// A "%" is decoded only when two hex digits follow it, so "a%2Fb" gives "a/b" while "100%" or
// "%zz" stay unchanged.
std::string decoder_url(std::string_view texte, bool plus_en_espace) {
  std::string s;
  s.reserve(texte.size());
  for (size_t i = 0; i < texte.size(); ++i) {
    char c = texte[i];
    if (c == '+' && plus_en_espace) {
      s += ' ';
    } else if (c == '%' && i + 2 < texte.size() && hex(texte[i + 1]) >= 0 && hex(texte[i + 2]) >= 0) {
      s += static_cast<char>(hex(texte[i + 1]) * 16 + hex(texte[i + 2]));
      i += 2;
    } else {
      s += c;
    }
  }
  return s;
}

// Keeps ASCII letters, digits, "-_.~" and "/" (so whole paths pass through) and writes every other
// byte as uppercase %XX: a space gives "%20".
std::string encoder_url(std::string_view texte) {
  static const char* chiffres = "0123456789ABCDEF";
  std::string s;
  for (unsigned char c : texte) {
    if (std::isalnum(c) || c == '-' || c == '_' || c == '.' || c == '~' || c == '/') {
      s += static_cast<char>(c);
    } else {
      s += '%';
      s += chiffres[c >> 4];
      s += chiffres[c & 15];
    }
  }
  return s;
}

// Empty pieces between "&" are skipped, and the split is at the first "=", so "b" alone gives an
// empty value and "x=a=b" gives x = "a=b".
Champs lire_champs(std::string_view texte) {
  Champs champs;
  while (!texte.empty()) {
    auto fin = texte.find('&');
    auto morceau = texte.substr(0, fin);
    texte = fin == std::string_view::npos ? std::string_view{} : texte.substr(fin + 1);
    if (morceau.empty()) continue;
    auto egal = morceau.find('=');
    if (egal == std::string_view::npos)
      champs.ajouter(decoder_url(morceau), "");
    else
      champs.ajouter(decoder_url(morceau.substr(0, egal)), decoder_url(morceau.substr(egal + 1)));
  }
  return champs;
}

// The first cookie whose name matches exactly, once leading spaces are dropped, wins; its value
// comes back undecoded, with trailing spaces trimmed.
std::optional<std::string> lire_cookie(std::string_view entete, std::string_view nom) {
  while (!entete.empty()) {
    auto fin = entete.find(';');
    auto morceau = entete.substr(0, fin);
    entete = fin == std::string_view::npos ? std::string_view{} : entete.substr(fin + 1);
    auto debut = morceau.find_first_not_of(' ');
    if (debut == std::string_view::npos) continue;
    morceau = morceau.substr(debut);
    auto egal = morceau.find('=');
    if (egal != std::string_view::npos && morceau.substr(0, egal) == nom) {
      auto valeur = morceau.substr(egal + 1);
      while (!valeur.empty() && valeur.back() == ' ') valeur.remove_suffix(1);
      return std::string(valeur);
    }
  }
  return std::nullopt;
}

}  // namespace suite
