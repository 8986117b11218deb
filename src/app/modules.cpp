// Ordre, activation, droits initiaux et migrations des modules.
#include "app/modules.hpp"

#include <algorithm>
#include <set>

#include "app/application.hpp"

namespace suite {

namespace {

class Tri {
 public:
  // Keeps pointers into the caller's vector, which must outlive this Tri; with duplicate names the
  // last manifest wins.
  explicit Tri(const std::vector<Manifeste>& manifestes) {
    for (const auto& m : manifestes) par_nom_[m.nom] = &m;
  }

  std::vector<std::string> ordre() {
    // Starting from each name in map order gives a deterministic result in which every module
    // follows all of its dependencies.
    for (const auto& [nom, m] : par_nom_) visiter(nom, {});
    return sortie_;
  }

 private:
  // chemin is copied on each call, so every branch holds only its own ancestors for the error
  // messages.
  void visiter(const std::string& nom, std::vector<std::string> chemin) {
    if (faits_.count(nom)) return;
    // A name still in en_cours_ is on the current path: with a depending on b and b on a, visiting
    // a then b then a again gives "a -> b -> a".
    if (en_cours_.count(nom)) {
      std::string cycle;
      for (const auto& n : chemin) cycle += n + " -> ";
      throw ErreurModule("Dépendance circulaire entre modules : " + cycle + nom);
    }
    auto m = par_nom_.find(nom);
    // Only a dependency can be missing, since top-level names come from par_nom_, so chemin is
    // never empty here.
    if (m == par_nom_.end())
      throw ErreurModule("Le module « " + chemin.back() + " » dépend de « " + nom +
                         " », qui n'est pas installé.");
    en_cours_.insert(nom);
    chemin.push_back(nom);
    for (const auto& d : m->second->depend) visiter(d, chemin);
    en_cours_.erase(nom);
    faits_.insert(nom);
    sortie_.push_back(nom);
  }

  std::map<std::string, const Manifeste*> par_nom_;
  std::set<std::string> en_cours_, faits_;
  std::vector<std::string> sortie_;
};

void collecter(const Application& app, const std::string& nom, std::vector<std::string>& liste) {
  for (const auto& d : app.module(nom).manifeste.depend) {
    collecter(app, d, liste);
    // Deeper dependencies are listed before the modules that need them, and names already present
    // are skipped: a needing b and b needing c gives [c, b].
    if (std::find(liste.begin(), liste.end(), d) == liste.end()) liste.push_back(d);
  }
}

Dossier dossier_de(const Module& m) {
  // A module given a real directory migrates from it; otherwise from the embedded tree under its
  // own name.
  if (m.dossier) return *m.dossier;
  return DossierEmbarque{m.manifeste.nom};
}

void marquer_actif(Connexion& db, const std::string& nom) {
  // The upsert reactivates an existing row and refreshes active_le; the commit makes the change
  // visible to the next reads.
  db.executer(
      "INSERT INTO modules_actifs (nom, actif) VALUES (?, 1) "
      "ON CONFLICT (nom) DO UPDATE SET actif = 1, active_le = datetime('now')",
      {nom});
  db.commit();
}

void verifier_noms(const ModulesInstalles& installes) {
  // The map key is the installed name; a manifest declaring another name stops loading before any
  // route is mounted.
  for (const auto& [nom, m] : installes)
    if (m.manifeste.nom != nom)
      throw ErreurModule("Module " + nom + " : MANIFESTE['nom'] doit valoir « " + nom + " ».");
}

}  // namespace

nlohmann::json trier_par_titre(std::vector<nlohmann::json> elements) {
  // The sort is stable, so titles that become equal once accents are removed keep the registry
  // order.
  std::stable_sort(elements.begin(), elements.end(), [](const nlohmann::json& a, const nlohmann::json& b) {
    return _sans_accent(a["titre"].get<std::string>()) < _sans_accent(b["titre"].get<std::string>());
  });
  return elements;
}

std::string acces(const Manifeste& m) { return m.acces.empty() ? m.nom + ".acces" : m.acces; }

nlohmann::json en_json(const Manifeste& m) {
  return {{"nom", m.nom},         {"titre", m.titre},   {"version", m.version},
          {"icone", m.icone},     {"couleur", m.couleur}, {"description", m.description},
          {"depend", m.depend},   {"entete", m.entete}, {"acces", acces(m)}};
}

bool est_actif(Connexion& db, const std::string& nom) {
  // A missing row gives null, which differs from 1, so a module never activated counts as
  // inactive.
  return db.valeur("SELECT actif FROM modules_actifs WHERE nom = ?", {nom}) == 1;
}

std::vector<std::string> ordonner(const std::vector<Manifeste>& manifestes) {
  return Tri(manifestes).ordre();
}

// Les modules se chargent dans l'ordre alphabétique : c'est l'ordre d'enregistrement de leurs
// écouteurs. Le registre, lui, suit l'ordre des dépendances.
void charger_modules(Application& app, Connexion& db, ModulesInstalles installes) {
  verifier_noms(installes);
  std::vector<Manifeste> manifestes;
  for (const auto& [nom, m] : installes) {
    Groupe groupe(app.routeur(), nom, "/" + nom, nom);
    if (m.charger) m.charger(app, groupe);
    manifestes.push_back(m.manifeste);
  }
  std::vector<Module> registre;
  // at() cannot miss, since ordonner returns only names from these manifests.
  for (const auto& nom : ordonner(manifestes)) registre.push_back(std::move(installes.at(nom)));
  app.enregistrer_modules(std::move(registre));
  // Runs after the registry is recorded, because migrer_actifs reads the modules from app.
  migrer_actifs(app, db);
  app.ajouter_contexte([](Requete& rq, nlohmann::json& variables) {
    variables["modules_menu"] = modules_menu(rq);
    // Derived from modules_menu, so a_modules is false for visitors who see no module.
    variables["a_modules"] = !variables["modules_menu"].empty();
    if (auto entete = entete_module(rq, variables)) variables["entete_module"] = *entete;
  });
}

std::vector<std::string> dependances(const Application& app, const std::string& nom) {
  std::vector<std::string> liste;
  collecter(app, nom, liste);
  return liste;
}

std::vector<std::string> activer(const Application& app, Connexion& db, const std::string& nom) {
  std::vector<std::string> titres;
  // Dependencies come first, deepest first, then the module itself, so each is migrated after what
  // it relies on.
  auto a_traiter = dependances(app, nom);
  a_traiter.push_back(nom);
  for (const auto& n : a_traiter) {
    const bool dependance = n != nom;
    // Active dependencies are skipped, but the requested module is always migrated, marked and
    // announced again, even when it is already active.
    if (dependance && est_actif(db, n)) continue;
    // Each step commits on its own, so a failure partway through leaves the earlier modules
    // active.
    migrer(db, n, dossier_de(app.module(n)));
    marquer_actif(db, n);
    initialiser_droits(app, db, n);
    // A listener error propagates out of activer after this module has already been committed as
    // active.
    app.bus().emettre(db, "noyau.module_active", {{"nom", n}});
    // Activating "a" that needs inactive "b" returns only b's title.
    if (dependance) titres.push_back(app.module(n).manifeste.titre);
  }
  return titres;
}

void desactiver(const Application& app, Connexion& db, const std::string& nom) {
  // Only direct dependents are checked; if any of them is active, nothing is written.
  for (const auto& m : app.modules()) {
    const auto& d = m.manifeste.depend;
    if (std::find(d.begin(), d.end(), nom) != d.end() && est_actif(db, m.manifeste.nom))
      throw ErreurModule("Désactivez d'abord « " + m.manifeste.titre + " » qui en dépend.");
  }
  db.executer("UPDATE modules_actifs SET actif = 0 WHERE nom = ?", {nom});
  db.commit();
}

// Un module sans rôle proposé n'a rien à initialiser : il n'écrit pas de paramètre, si bien
// qu'il ne laisse en base que sa ligne de modules_actifs.
void initialiser_droits(const Application& app, Connexion& db, const std::string& nom) {
  const auto& m = app.module(nom).manifeste;
  const auto cle = "droits_initialises_" + nom;
  // The parametres key makes initialisation happen once per module; a later reactivation does not
  // restore roles edited since.
  if (m.roles.empty() || !db.valeur("SELECT 1 FROM parametres WHERE cle = ?", {cle}).is_null()) return;
  for (const auto& r : m.roles) {
    // INSERT OR IGNORE leaves existing roles and permissions as they are, including those another
    // module already proposed.
    db.executer("INSERT OR IGNORE INTO roles (code, libelle) VALUES (?, ?)", {r.code, r.libelle});
    for (const auto& p : r.permissions)
      db.executer("INSERT OR IGNORE INTO role_permissions (role, permission) VALUES (?, ?)", {r.code, p});
  }
  db.executer("INSERT INTO parametres (cle, valeur) VALUES (?, datetime('now'))", {cle});
  db.commit();
}

void migrer_actifs(const Application& app, Connexion& db) {
  // The first pass marks every dependency of an active module as active before anything is
  // migrated.
  for (const auto& m : app.modules())
    if (est_actif(db, m.manifeste.nom))
      for (const auto& d : dependances(app, m.manifeste.nom))
        if (!est_actif(db, d)) marquer_actif(db, d);
  // The registry is in dependency order, so a dependency migrates before the modules that rely on
  // it.
  for (const auto& m : app.modules())
    if (est_actif(db, m.manifeste.nom)) {
      migrer(db, m.manifeste.nom, dossier_de(m));
      initialiser_droits(app, db, m.manifeste.nom);
    }
}

std::vector<std::pair<const Manifeste*, std::vector<std::pair<std::string, std::string>>>>
permissions_declarees(const Application& app, Connexion& db, bool actifs_seulement) {
  std::vector<std::pair<const Manifeste*, std::vector<std::pair<std::string, std::string>>>> liste;
  for (const auto& m : app.modules())
    if (!actifs_seulement || est_actif(db, m.manifeste.nom))
      liste.emplace_back(&m.manifeste, m.manifeste.permissions);
  return liste;
}

}  // namespace suite
