// Réponses élémentaires et échappement HTML.
#include "app/web/http.hpp"

#include <strings.h>

#include "app/web/formulaire.hpp"

namespace suite {

namespace {

// Reason text for the title in page_brute; any status not listed gets the generic internal-error
// text.
const char* raison(int statut) {
  switch (statut) {
    case 400: return "Requête invalide";
    case 403: return "Accès refusé";
    case 404: return "Page introuvable";
    case 405: return "Méthode non autorisée";
    case 413: return "Requête trop volumineuse";
    default: return "Erreur interne du serveur";
  }
}

}  // namespace

// The Location header carries the URL as given; only the fallback HTML body, for clients that do
// not follow the redirect, escapes it.
Reponse redirection(const std::string& url) {
  Reponse r;
  r.statut = 302;
  r.ajouter_entete("Location", url);
  r.corps = "<!doctype html><html lang=\"fr\"><title>Redirection</title><p>Redirection vers <a href=\"" +
            echapper_html(url) + "\">" + echapper_html(url) + "</a>.</p></html>";
  return r;
}

Reponse piece_jointe(std::string contenu, const std::string& type, const std::string& nom) {
  Reponse r;
  r.type = type;
  r.corps = std::move(contenu);
  std::string ascii;
  // The quoted filename must stay ASCII and well formed, so each non-ASCII byte, quote or
  // backslash becomes "_": "Relevé.csv" gives "Relev__.csv", while filename* keeps the real name
  // as "Relev%C3%A9.csv".
  for (unsigned char c : nom) ascii += (c < 0x80 && c != '"' && c != '\\') ? static_cast<char>(c) : '_';
  r.ajouter_entete("Content-Disposition",
                   "attachment; filename=\"" + ascii + "\"; filename*=UTF-8''" + encoder_url(nom));
  r.ajouter_entete("Cache-Control", "no-store");
  return r;
}

Reponse page_brute(int statut, std::string_view message) {
  Reponse r;
  r.statut = statut;
  auto titre = std::to_string(statut) + " " + raison(statut);
  r.corps = "<!doctype html>\n<html lang=\"fr\"><head><meta charset=\"utf-8\"><title>" + titre +
            "</title></head><body><h1>" + titre + "</h1><p>" + echapper_html(message) +
            "</p></body></html>\n";
  return r;
}

// Works byte by byte; UTF-8 multi-byte sequences pass through unchanged because none of their
// bytes equal the five escaped ASCII characters.
std::string echapper_html(std::string_view texte) {
  std::string s;
  s.reserve(texte.size());
  for (char c : texte) {
    switch (c) {
      case '&': s += "&amp;"; break;
      case '<': s += "&lt;"; break;
      case '>': s += "&gt;"; break;
      case '"': s += "&quot;"; break;
      case '\'': s += "&#39;"; break;
      default: s += c;
    }
  }
  return s;
}

// Pointer into the vector to the first header whose name is equal ignoring case; it stays valid
// only while the vector is left unmodified.
const std::string* entete(const Entetes& entetes, std::string_view nom) {
  for (const auto& [n, v] : entetes)
    if (n.size() == nom.size() && strncasecmp(n.data(), nom.data(), nom.size()) == 0) return &v;
  return nullptr;
}

}  // namespace suite
