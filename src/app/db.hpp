// Connexion SQLite d'une requête, règle de transaction implicite et migrations.
// Une connexion n'est jamais partagée entre fils ; la fermer annule ce qui n'est pas validé.
#pragma once
#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Exception.h>

#include <filesystem>
#include <nlohmann/json.hpp>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace suite {

using json = nlohmann::json;
using Params = std::vector<json>;

class Connexion {
 public:
  // Ouvre (et crée au besoin) le fichier, puis WAL, synchronous=FULL, foreign_keys=ON.
  explicit Connexion(const std::filesystem::path& chemin);
  ~Connexion();  // annule la transaction ouverte, s'il y en a une
  Connexion(const Connexion&) = delete;
  Connexion& operator=(const Connexion&) = delete;

  // Lignes lues par nom de colonne ; les mêmes valeurs que reçoivent gabarits et exports.
  std::vector<json> lignes(std::string_view sql, const Params& params = {});
  std::optional<json> ligne(std::string_view sql, const Params& params = {});
  // Première colonne de la première ligne, null s'il n'y en a pas.
  json valeur(std::string_view sql, const Params& params = {});
  // Renvoie le nombre de lignes modifiées.
  int executer(std::string_view sql, const Params& params = {});

  void commit();
  void rollback();
  // Valide ce qui est ouvert puis prend le verrou d'écriture dès la première lecture.
  void begin_immediate();
  bool en_transaction() const;
  // Exécute un script de plusieurs instructions tel quel, sans transaction implicite.
  void executer_script(const std::string& sql);

  sqlite3* handle() const { return base_.getHandle(); }

 private:
  template <typename Rappel>
  void parcourir(std::string_view sql, const Params& params, Rappel&& rappel);
  SQLite::Database base_;
};

// Exécute une suppression et valide ; renvoie faux, transaction annulée, quand une clé
// étrangère la refuse parce que d'autres enregistrements utilisent la ligne.
bool supprimer_si_libre(Connexion& db, std::string_view sql, const Params& params);

// Vrai quand l'erreur est la violation de contrainte indiquée (SQLITE_CONSTRAINT_UNIQUE…).
bool est_violation(const SQLite::Exception& e, int code_etendu);

// Le dossier d'un propriétaire de migrations : l'arbre embarqué (par son nom) ou un vrai dossier.
struct DossierEmbarque {
  std::string proprietaire;
};
using Dossier = std::variant<DossierEmbarque, std::filesystem::path>;

struct ErreurMigration : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// Applique, dans l'ordre numérique, les fichiers de migration pas encore enregistrés.
// Chaque fichier et sa ligne de schema_migrations passent ensemble ou pas du tout ; au premier
// échec lève ErreurMigration « Migration {module}/{fichier} impossible : {e} ».
void migrer(Connexion& db, const std::string& module, const Dossier& dossier);

}  // namespace suite
