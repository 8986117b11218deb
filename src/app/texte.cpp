// Opérations sur les textes saisis.
#include "app/texte.hpp"

#include <cctype>

namespace suite {

std::string nettoyer(std::string_view texte) {
  constexpr std::string_view blancs = " \t\r\n\v\f";
  auto debut = texte.find_first_not_of(blancs);
  if (debut == std::string_view::npos) return "";
  return std::string(texte.substr(debut, texte.find_last_not_of(blancs) - debut + 1));
}

std::string minuscules(std::string_view texte) {
  std::string s(texte);
  for (auto& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

std::string joindre(const std::vector<std::string>& morceaux, std::string_view separateur) {
  std::string s;
  for (size_t i = 0; i < morceaux.size(); ++i) {
    if (i) s += separateur;
    s += morceaux[i];
  }
  return s;
}

size_t longueur_utf8(std::string_view texte) {
  size_t n = 0;
  for (unsigned char c : texte) n += (c & 0xC0) != 0x80;
  return n;
}

}  // namespace suite
