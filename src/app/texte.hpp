// Petites opérations sur les textes saisis.
#pragma once
#include <string>
#include <string_view>
#include <vector>

namespace suite {

// Sans les blancs de début et de fin (espaces, tabulations, retours à la ligne).
std::string nettoyer(std::string_view texte);
// Minuscules ASCII ; les autres caractères restent tels quels.
std::string minuscules(std::string_view texte);
std::string joindre(const std::vector<std::string>& morceaux, std::string_view separateur);
// Nombre de caractères d'un texte UTF-8 (et non d'octets).
size_t longueur_utf8(std::string_view texte);

}  // namespace suite
