// Construction d'une requête à partir de ce que le serveur a reçu.
#include "app/web/requete.hpp"

#include "app/application.hpp"

namespace suite {

namespace {

// Prefix test, so "application/x-www-form-urlencoded; charset=UTF-8" still counts as a form; the
// comparison is case-sensitive.
bool est_formulaire(const Entetes& entetes) {
  auto type = entete(entetes, "Content-Type");
  return type && type->starts_with("application/x-www-form-urlencoded");
}

}  // namespace

Requete::Requete(const Application& application, RequeteBrute&& brute)
    : app(application), methode(std::move(brute.methode)), cible(std::move(brute.cible)),
      entetes(std::move(brute.entetes)) {
  // The raw path is kept for the router, which splits before decoding; "+" is literal in a path,
  // so only the query string turns "+" into a space.
  auto question = cible.find('?');
  chemin_brut = cible.substr(0, question);
  chemin = decoder_url(chemin_brut, false);
  if (question != std::string_view::npos) args = lire_champs(cible.substr(question + 1));
  if (methode == "POST" && est_formulaire(entetes)) form = lire_champs(brute.corps);
}

// One connection per request, opened on first use; after fermer_db the next call opens a fresh
// one.
Connexion& Requete::db() {
  if (!db_) db_ = std::make_unique<Connexion>(app.config().base);
  return *db_;
}

void Requete::flash(const std::string& categorie, const std::string& texte) {
  // nlohmann turns the missing key into null and push_back turns null into an array, so the first
  // flash needs no setup.
  session["_flashes"].push_back({{"categorie", categorie}, {"texte", texte}});
}

// Moving then erasing shows each message once; with none pending the result is an empty array.
nlohmann::json Requete::prendre_messages() {
  auto messages = nlohmann::json::array();
  if (session.contains("_flashes")) {
    messages = std::move(session["_flashes"]);
    session.erase("_flashes");
  }
  return messages;
}

// Only the first value of a repeated field is kept, then checkbox entries are overwritten:
// "nom=A&nom=B" with case "actif" gives {"nom":"A","actif":false}.
nlohmann::json Requete::formulaire_soumis(std::initializer_list<const char*> cases) const {
  auto f = nlohmann::json::object();
  for (const auto& [nom, valeur] : form.paires())
    if (!f.contains(nom)) f[nom] = valeur;
  for (auto c : cases) f[c] = form.coche(c);
  return f;
}

bool Requete::requete_modale() const {
  auto valeur = entete(entetes, "X-Modal");
  return valeur && *valeur == "1";
}

std::string Requete::url_for(const std::string& point, const ParamsChemin& p,
                             const std::vector<std::pair<std::string, std::string>>& requete) const {
  return app.routeur().url_for(point, p, requete);
}

Reponse Requete::rendre(const std::string& gabarit, nlohmann::json contexte, int statut) {
  Reponse r;
  r.statut = statut;
  r.corps = app.vues().rendre_page(gabarit, app.variables_page(*this, std::move(contexte)));
  return r;
}

Reponse Requete::rendre_fragment(const std::string& gabarit, nlohmann::json contexte) {
  Reponse r;
  auto donnees = app.variables_page(*this, std::move(contexte));
  // Both templates get the same data, messages first so the flashes appear above the fragment.
  r.corps = app.vues().rendre("core/_messages.html", donnees) + app.vues().rendre(gabarit, donnees);
  return r;
}

}  // namespace suite
