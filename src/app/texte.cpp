// Opérations sur les textes saisis.
#include "app/texte.hpp"

#include <utf8proc.h>

#include <cctype>
#include <limits>

namespace suite {

std::string nettoyer(std::string_view texte) {
  constexpr std::string_view blancs = " \t\r\n\v\f";
  auto debut = texte.find_first_not_of(blancs);
  // An all-blank text gives an empty string; otherwise "  ab \n" gives "ab". Only ASCII blanks are
  // removed.
  if (debut == std::string_view::npos) return "";
  return std::string(texte.substr(debut, texte.find_last_not_of(blancs) - debut + 1));
}

std::string minuscules(std::string_view texte) {
  std::string s(texte);
  // The cast to unsigned char is needed because std::tolower on a negative char is undefined;
  // bytes of UTF-8 sequences pass unchanged.
  for (auto& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

std::string joindre(const std::vector<std::string>& morceaux, std::string_view separateur) {
  std::string s;
  for (size_t i = 0; i < morceaux.size(); ++i) {
    // The separator goes only between items: {"a","b"} with ", " gives "a, b", and an empty vector
    // gives "".
    if (i) s += separateur;
    s += morceaux[i];
  }
  return s;
}

std::optional<int64_t> _entier(std::string_view texte, int64_t defaut) {
  std::string chiffres;
  auto p = reinterpret_cast<const utf8proc_uint8_t*>(texte.data());
  auto reste = static_cast<utf8proc_ssize_t>(texte.size());
  while (reste > 0) {
    utf8proc_int32_t c;
    // Walks code points so that multi-byte blanks are recognised. ASCII spaces and every Unicode
    // space separator, such as no-break and narrow no-break spaces, are skipped, so "1 234 567"
    // reads as 1234567.
    auto n = utf8proc_iterate(p, reste, &c);
    if (n <= 0) return std::nullopt;  // UTF-8 invalide
    const bool blanc = (c < 0x80 && std::isspace(c)) || utf8proc_category(c) == UTF8PROC_CATEGORY_ZS;
    if (!blanc) {
      if (c < '0' || c > '9') return std::nullopt;
      chiffres += static_cast<char>(c);
    }
    p += n;
    reste -= n;
  }
  if (chiffres.empty()) return defaut;
  int64_t valeur = 0;
  for (char c : chiffres) {
    // valeur*10+d exceeds the int64 maximum exactly when valeur > (max - d) / 10. The check runs
    // before multiplying, so a number that is too long gives nullopt instead of wrapping.
    if (valeur > (std::numeric_limits<int64_t>::max() - (c - '0')) / 10) return std::nullopt;
    valeur = valeur * 10 + (c - '0');
  }
  return valeur;
}

std::string motif_contient(std::string_view recherche) {
  std::string motif(1, '%');
  return motif.append(recherche).append(1, '%');
}

std::string motif_commence(std::string_view recherche) { return std::string(recherche).append(1, '%'); }

size_t longueur_utf8(std::string_view texte) {
  size_t n = 0;
  // Counts every byte that is not a continuation byte (10xxxxxx); "é" takes two bytes and counts
  // as one.
  for (unsigned char c : texte) n += (c & 0xC0) != 0x80;
  return n;
}

}  // namespace suite
