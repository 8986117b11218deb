// Le pipeline de requête, dans son ordre documenté, et la fin de requête (connexion fermée,
// cookie de session écrit, en-têtes de sécurité) quoi qu'il arrive.
#include "app/application.hpp"

#include <spdlog/spdlog.h>

#include <algorithm>

#include "app/core/connexion.hpp"
#include "app/core/core.hpp"
#include "app/core/sauvegardes.hpp"
#include "app/core/securite.hpp"
#include "app/modules_dispo/modules_dispo.hpp"
#include "app/web/session.hpp"

namespace suite {

using json = nlohmann::json;

// The pointers refer to function-local statics, so they stay valid for the whole program. nullptr
// for any other code makes page_erreur fall back to a raw page.
const TexteErreur* texte_erreur(int statut) {
  static const TexteErreur interdit{
      "Accès refusé",
      "Votre rôle ne donne pas accès à cet écran. Demandez à l'administrateur de vous attribuer la "
      "permission nécessaire."};
  static const TexteErreur introuvable{
      "Page introuvable",
      "Cet écran n'existe pas, ou l'élément demandé a été supprimé. Si l'adresse vient d'un "
      "module, vérifiez qu'il est toujours activé."};
  if (statut == 403) return &interdit;
  if (statut == 404) return &introuvable;
  return nullptr;
}

// Passing an empty origin only builds the initial policy, whose frame-src is 'none'.
Application::Application(Config config) : config_(std::move(config)) { autoriser_cadre(""); }

namespace {

std::optional<std::string> lire_cookie_session(const Requete& rq) {
  auto entete_cookie = entete(rq.entetes, "Cookie");
  if (!entete_cookie) return std::nullopt;
  return lire_cookie(*entete_cookie, NOM_COOKIE_SESSION);
}

// Le cookie n'est réécrit que si la session a changé, ou pour renouveler une session permanente ;
// les fichiers statiques ne le touchent pas, pour ne pas ressusciter un message déjà affiché.
void ecrire_cookie_session(const Requete& rq, const json& initiale, const Config& config, Reponse& r) {
  const std::string attributs = "; HttpOnly; Path=/; SameSite=Lax";
  // An empty session that was not empty at the start (for example after deconnexion) gets an
  // expired cookie. If it was empty before and after, no header is written.
  if (rq.session.empty()) {
    if (!initiale.empty())
      r.ajouter_entete("Set-Cookie", std::string(NOM_COOKIE_SESSION) +
                                         "=; Expires=Thu, 01 Jan 1970 00:00:00 GMT; Max-Age=0" + attributs);
    return;
  }
  const bool permanente = rq.session.value("_permanente", false);
  // An unchanged session is rewritten only when it is permanent and the request is not static.
  // Each page request then re-signs it with the current time and a fresh Max-Age, while static
  // requests never renew it.
  if (rq.session == initiale && !(permanente && rq.endpoint != "static")) return;
  auto valeur = signer_session(rq.session, config.cle_secrete, config.duree_session,
                               std::chrono::system_clock::now());
  // Without Max-Age, a non-permanent session cookie ends with the browser session.
  auto duree = permanente ? "; Max-Age=" + std::to_string(config.duree_session) : std::string();
  r.ajouter_entete("Set-Cookie", std::string(NOM_COOKIE_SESSION) + "=" + valeur + duree + attributs);
}

}  // namespace

void Application::ajouter_contexte(FournisseurContexte fournisseur) {
  fournisseurs_.push_back(std::move(fournisseur));
}

void Application::autoriser_cadre(std::string origine) {
  // cadres_ keeps a leading space that substr(1) drops. Adding "o1" then "o2" gives cadres_ " o1
  // o2" and "frame-src o1 o2".
  if (!origine.empty()) cadres_ += " " + origine;
  politique_contenu_ =
      "default-src 'self'; script-src 'self'; style-src 'self'; style-src-attr 'unsafe-inline'; "
      "img-src 'self' data:; object-src 'none'; base-uri 'self'; form-action 'self'; "
      "frame-ancestors 'self'; frame-src " +
      (cadres_.empty() ? std::string("'none'") : cadres_.substr(1));
}

Reponse Application::traiter(RequeteBrute&& brute) const {
  Requete rq(*this, std::move(brute));
  // The session is decoded before the pipeline, and session_initiale keeps a copy.
  // ecrire_cookie_session compares against that copy to decide whether a Set-Cookie is needed.
  const auto cookie = lire_cookie_session(rq);
  rq.session = lire_session(cookie ? std::optional<std::string_view>(*cookie) : std::nullopt,
                            config_.cle_secrete, std::chrono::system_clock::now());
  const json session_initiale = rq.session;
  Reponse reponse;
  // An ErreurHttp becomes its error page; any other std::exception is logged and answered with a
  // raw 500. In every one of these cases terminer still runs on the response.
  try {
    reponse = pipeline(rq);
  } catch (const ErreurHttp& e) {
    reponse = page_erreur(rq, e.statut);
  } catch (const std::exception& e) {
    spdlog::error("{} {} : {}", rq.methode, rq.chemin, e.what());
    reponse = page_brute(500, "Une erreur inattendue est survenue : ce qui n'était pas encore "
                              "enregistré a été annulé.");
  }
  terminer(rq, session_initiale, reponse);
  return reponse;
}

// Étapes 2 à 5 pour toute requête, même sans route ; puis gardes et gestionnaire.
Reponse Application::pipeline(Requete& rq) const {
  // Routing comes first so the endpoint is known to the CSRF, installation and backup steps, even
  // when the route is finally refused.
  auto trouve = routeur_.trouver(rq.methode, rq.chemin_brut);  // 1. route
  if (trouve.route) {
    rq.endpoint = trouve.route->endpoint;
    rq.params = trouve.params;
  }
  if (auto refus = verifier_csrf(rq)) return *refus;  // 2. jeton de formulaire
  charger_utilisateur(rq);                            // 3. utilisateur et permissions
  // This runs before the 404 and 405 checks, so with no user yet any address, even an unknown one,
  // redirects to installation.
  if (auto installer = redirection_installation(rq)) return *installer;  // 4. installation
  if (rq.utilisateur && rq.endpoint != "static") sauvegarde_auto_si_besoin(rq);  // 5. sauvegarde du jour
  // The query string is kept. With cible "/contacts?q=x", chemin_brut "/contacts" and canonical
  // "/contacts/", the redirect goes to "/contacts/?q=x".
  if (trouve.canonique) return redirection(*trouve.canonique + rq.cible.substr(rq.chemin_brut.size()));
  if (trouve.methode_refusee) return page_brute(405, "Cette adresse n'accepte pas cette méthode.");
  // The throw is caught in traiter and becomes page_erreur(404), after the earlier steps have run.
  if (!trouve.route) throw ErreurHttp(404);
  if (!trouve.route->module.empty()) garde_module(rq, trouve.route->module);  // 6. garde du module
  if (trouve.route->garde)  // 7. garde du gestionnaire
    if (auto refus = trouve.route->garde(rq)) return *refus;
  return trouve.route->gestionnaire(rq);  // 8. gestionnaire
}

Reponse Application::page_erreur(Requete& rq, int statut) const {
  auto texte = texte_erreur(statut);
  if (!texte) return page_brute(statut, "La requête n'a pas pu aboutir.");
  // Rendering the error page can fail in turn, for example in a template; the fallback is a raw
  // page carrying the same message.
  try {
    return rq.rendre("core/erreur.html",
                     {{"code", statut}, {"titre", texte->titre}, {"message", texte->message}}, statut);
  } catch (const std::exception& e) {
    spdlog::error("Page d'erreur {} impossible : {}", statut, e.what());
    return page_brute(statut, texte->message);
  }
}

// 9. Fin de requête : la connexion se ferme (ce qui n'est pas validé est annulé) avant
// que la réponse parte, puis le cookie de session et les en-têtes de sécurité.
void Application::terminer(Requete& rq, const json& session_initiale, Reponse& reponse) const {
  rq.fermer_db();
  ecrire_cookie_session(rq, session_initiale, config_, reponse);
  reponse.ajouter_entete("X-Content-Type-Options", "nosniff");
  reponse.ajouter_entete("Referrer-Policy", "same-origin");
  reponse.ajouter_entete("Content-Security-Policy", politique_contenu_);
}

json Application::variables_page(Requete& rq, json contexte) const {
  // Providers run in registration order and can overwrite core keys. The page's own context is
  // written last and overrides both.
  json v = variables_noyau(rq);
  for (const auto& f : fournisseurs_) f(rq, v);
  for (auto& [cle, valeur] : contexte.items()) v[cle] = std::move(valeur);
  return v;
}

const Module& Application::module(const std::string& nom) const {
  // This is a linear search over the installed modules in dependency order; the first matching
  // name wins.
  for (const auto& m : modules_)
    if (m.manifeste.nom == nom) return m;
  throw std::out_of_range("Module non installé : " + nom);
}

bool Application::a_module(const std::string& nom) const {
  return std::any_of(modules_.begin(), modules_.end(),
                     [&](const Module& m) { return m.manifeste.nom == nom; });
}

std::unique_ptr<Application> create_app(Config config) {
  return create_app(std::move(config), modules_installes());
}

std::unique_ptr<Application> create_app(Config config, ModulesInstalles modules) {
  auto app = std::make_unique<Application>(std::move(config));
  // Core routes and core migrations come before the modules are loaded. The connection `db` closes
  // at the end of the try block, after garder_base_ouverte has opened the idle connection the
  // application keeps.
  enregistrer_noyau(*app);
  try {
    Connexion db(app->config().base);
    migrer(db, "core", DossierEmbarque{"core"});
    charger_modules(*app, db, std::move(modules));
    app->garder_base_ouverte();
  } catch (const ErreurModule& e) {
    throw ErreurDemarrage(e.what());
  } catch (const SQLite::Exception& e) {
    throw ErreurDemarrage("Base de données " + app->config().base.string() + " inutilisable : " + e.what());
  }
  return app;
}

}  // namespace suite
