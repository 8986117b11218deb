// Petites opérations sur les textes saisis.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace suite {

// Sans les blancs de début et de fin (espaces, tabulations, retours à la ligne).
std::string nettoyer(std::string_view texte);
// Minuscules ASCII ; les autres caractères restent tels quels.
std::string minuscules(std::string_view texte);
std::string joindre(const std::vector<std::string>& morceaux, std::string_view separateur);
// Lecture d'un nombre entier saisi : tous les blancs retirés (espaces insécables des montants
// formatés compris) ; vide donne `defaut` ; seulement des chiffres 0 à 9 donne leur valeur ;
// tout le reste (signe, virgule, lettre, nombre trop grand) est invalide : nullopt.
std::optional<int64_t> _entier(std::string_view texte, int64_t defaut);
// Motifs LIKE d'une recherche : « contient » et « commence par ». Les % et _ tapés restent des
// jokers, comme l'utilisateur peut s'y attendre d'une recherche.
std::string motif_contient(std::string_view recherche);
std::string motif_commence(std::string_view recherche);
// Nombre de caractères d'un texte UTF-8 (et non d'octets).
size_t longueur_utf8(std::string_view texte);

}  // namespace suite
