// Correspondance des chemins : les segments fixes passent avant les paramètres, quel que soit
// l'ordre d'enregistrement (/plan/nouveau avant /plan/<numero>).
#include "app/web/routeur.hpp"

#include <algorithm>
#include <sstream>

#include "app/web/formulaire.hpp"

namespace suite {

namespace {

// Skips the first character, taken as "/", and ends a segment at each "/" and at the end:
// "/plan/12" gives {"plan","12"}, "/plan/" gives {"plan",""} and "/" gives {""}.
std::vector<std::string> segments(const std::string& chemin) {
  std::vector<std::string> s;
  std::string courant;
  for (size_t i = 1; i <= chemin.size(); ++i) {
    if (i == chemin.size() || chemin[i] == '/') {
      s.push_back(courant);
      courant.clear();
    } else {
      courant += chemin[i];
    }
  }
  return s;
}

bool est_parametre(const std::string& seg) {
  // Requiring more than two characters keeps "<>" a fixed segment rather than a nameless
  // parameter.
  return seg.size() > 2 && seg.front() == '<' && seg.back() == '>';
}

// Nombre de segments fixes : plus il y en a, plus la route est précise.
int precision(const Route& r) {
  int n = 0;
  for (const auto& s : segments(r.motif)) n += !est_parametre(s);
  return n;
}

// Segment counts must match and a parameter refuses an empty segment, so "/plan/" fits neither
// "/plan" nor "/plan/<numero>".
std::optional<ParamsChemin> comparer(const std::string& motif, const std::vector<std::string>& chemin) {
  auto attendus = segments(motif);
  if (attendus.size() != chemin.size()) return std::nullopt;
  ParamsChemin params;
  for (size_t i = 0; i < attendus.size(); ++i) {
    if (est_parametre(attendus[i])) {
      if (chemin[i].empty()) return std::nullopt;
      params[attendus[i].substr(1, attendus[i].size() - 2)] = chemin[i];
    } else if (attendus[i] != chemin[i]) {
      return std::nullopt;
    }
  }
  return params;
}

// Les segments du chemin tel que reçu, chacun décodé ensuite : un %2F reste dans son segment.
std::vector<std::string> segments_decodes(const std::string& chemin_brut) {
  auto morceaux = segments(chemin_brut);
  for (auto& m : morceaux) m = decoder_url(m, false);
  return morceaux;
}

// "/plan/" gives "/plan" and "/plan" gives "/plan/"; the size guard keeps "/" from turning into an
// empty path.
std::string autre_barre(const std::string& chemin) {
  if (chemin.size() > 1 && chemin.back() == '/') return chemin.substr(0, chemin.size() - 1);
  return chemin + "/";
}

}  // namespace

// Keeps the list in decreasing precision; with ">=" a new route goes after existing ones of equal
// precision, so registration order breaks ties.
void Routeur::ajouter(Route route) {
  auto position = routes_.begin();
  const int p = precision(route);
  while (position != routes_.end() && precision(*position) >= p) ++position;
  routes_.insert(position, std::move(route));
}

Correspondance Routeur::trouver(const std::string& methode, const std::string& chemin) const {
  Correspondance c;
  const auto morceaux = segments_decodes(chemin);
  const std::string m = methode == "HEAD" ? "GET" : methode;
  for (const auto& r : routes_) {
    auto params = comparer(r.motif, morceaux);
    if (!params) continue;
    // The path fits but not the method: note it for a 405 and keep looking, since a less precise
    // route may accept this method; a later success clears the flag.
    if (std::find(r.methodes.begin(), r.methodes.end(), m) == r.methodes.end()) {
      c.methode_refusee = true;
      continue;
    }
    c.route = &r;
    c.params = std::move(*params);
    c.methode_refusee = false;
    return c;
  }
  // Only when nothing matched at all, try the path with its trailing slash toggled; "/" is skipped
  // since it would become "//". The method is not checked for canonique.
  if (!c.methode_refusee && chemin != "/") {
    auto autre = autre_barre(chemin);
    const auto morceaux_autres = segments_decodes(autre);
    for (const auto& r : routes_)
      if (comparer(r.motif, morceaux_autres)) {
        c.canonique = autre;
        break;
      }
  }
  return c;
}

// Un point d'entrée peut servir plusieurs chemins (/utilisateurs/nouveau et /utilisateurs/<uid>) :
// on prend celui dont les paramètres sont tous fournis et qui en utilise le plus.
std::string Routeur::url_for(const std::string& endpoint, const ParamsChemin& params,
                             const std::vector<std::pair<std::string, std::string>>& requete) const {
  const Route* choisie = nullptr;
  size_t utilises = 0;
  for (const auto& r : routes_) {
    if (r.endpoint != endpoint) continue;
    size_t n = 0;
    bool complet = true;
    for (const auto& seg : segments(r.motif))
      if (est_parametre(seg)) {
        ++n;
        complet &= params.count(seg.substr(1, seg.size() - 2)) > 0;
      }
    // Strict ">" keeps the first complete route on ties; with {uid:"7"} both /utilisateurs/nouveau
    // and /utilisateurs/<uid> are complete and the latter wins, with {} only the former is.
    if (complet && (!choisie || n > utilises)) {
      choisie = &r;
      utilises = n;
    }
  }
  if (!choisie) throw std::out_of_range("Point d'entrée inconnu ou paramètre manquant : " + endpoint);
  std::string url;
  for (const auto& seg : segments(choisie->motif)) {
    url += '/';
    // Parameters are percent-encoded; entries in params that the pattern does not use are ignored.
    url += est_parametre(seg) ? encoder_url(params.at(seg.substr(1, seg.size() - 2))) : seg;
  }
  // The first pair follows "?", the rest "&"; an empty list leaves the path bare.
  char separateur = '?';
  for (const auto& [nom, valeur] : requete) {
    url += separateur;
    url += encoder_url(nom);
    url += '=';
    url += encoder_url(valeur);
    separateur = '&';
  }
  return url;
}

bool Routeur::connait(const std::string& endpoint) const {
  return std::any_of(routes_.begin(), routes_.end(),
                     [&](const Route& r) { return r.endpoint == endpoint; });
}

Groupe& Groupe::route(const std::string& methodes, const std::string& chemin, const std::string& nom,
                      Gestionnaire gestionnaire, Garde garde) {
  std::vector<std::string> liste;
  std::istringstream flux(methodes);
  // Methods are split on commas with no trimming, so they are written as "GET,POST".
  for (std::string m; std::getline(flux, m, ',');) liste.push_back(m);
  // Group "contacts" with prefix "/contacts" turns route "/<cid>" named "fiche" into endpoint
  // "contacts.fiche" on "/contacts/<cid>"; an empty group name keeps the name bare.
  routeur_.ajouter(Route{.endpoint = nom_.empty() ? nom : nom_ + "." + nom,
                         .motif = prefixe_ + chemin,
                         .methodes = std::move(liste),
                         .gestionnaire = std::move(gestionnaire),
                         .garde = std::move(garde),
                         .module = module_});
  return *this;
}

}  // namespace suite
