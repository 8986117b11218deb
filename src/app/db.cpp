// Connexion et transaction implicite : autocommit jusqu'à la première écriture, puis un BEGIN
// différé qui dure jusqu'à commit() ou rollback().
#include "app/db.hpp"

#include <sqlite3.h>

#include <algorithm>
#include <cctype>

namespace suite {

namespace {

constexpr int ATTENTE_VERROU_MS = 5000;

// Skips leading spaces and opening brackets, then compares case-insensitively against an uppercase
// `mot`; " (insert" matches "INSERT".
bool commence_par_mot(std::string_view sql, std::string_view mot) {
  auto debut = sql.find_first_not_of(" \t\r\n(");
  if (debut == std::string_view::npos || sql.size() - debut < mot.size()) return false;
  for (size_t i = 0; i < mot.size(); ++i)
    if (std::toupper(static_cast<unsigned char>(sql[debut + i])) != mot[i]) return false;
  return true;
}

// Seules les écritures de données ouvrent la transaction implicite : un CREATE, un PRAGMA ou
// un BEGIN explicite reste en mode autocommit.
bool ouvre_transaction(sqlite3_stmt* stmt, std::string_view sql) {
  // A read-only statement never opens a transaction. WITH counts only when SQLite reports that the
  // statement writes, so WITH ... SELECT stays in autocommit.
  if (sqlite3_stmt_readonly(stmt)) return false;
  for (auto mot : {"INSERT", "UPDATE", "DELETE", "REPLACE", "WITH"})
    if (commence_par_mot(sql, mot)) return true;
  return false;
}

// Instruction préparée, finalisée quoi qu'il arrive.
struct Instruction {
  sqlite3_stmt* stmt = nullptr;
  ~Instruction() { sqlite3_finalize(stmt); }
};

void verifier(sqlite3* base, int rc) {
  // SQLITE_ROW and SQLITE_DONE are normal step results, not errors.
  if (rc != SQLITE_OK && rc != SQLITE_ROW && rc != SQLITE_DONE) throw SQLite::Exception(base, rc);
}

// SQLite numbers parameters from 1. Booleans bind as 0 or 1, objects and arrays as their JSON
// text, and SQLITE_TRANSIENT makes SQLite copy the text before `texte` goes out of scope.
void lier(sqlite3* base, sqlite3_stmt* stmt, const Params& params) {
  for (size_t i = 0; i < params.size(); ++i) {
    const int n = static_cast<int>(i + 1);
    const json& p = params[i];
    int rc;
    if (p.is_null()) {
      rc = sqlite3_bind_null(stmt, n);
    } else if (p.is_boolean()) {
      rc = sqlite3_bind_int(stmt, n, p.get<bool>() ? 1 : 0);
    } else if (p.is_number_integer()) {
      rc = sqlite3_bind_int64(stmt, n, p.get<int64_t>());
    } else if (p.is_number_float()) {
      rc = sqlite3_bind_double(stmt, n, p.get<double>());
    } else {
      auto texte = p.is_string() ? p.get<std::string>() : p.dump();
      rc = sqlite3_bind_text(stmt, n, texte.data(), static_cast<int>(texte.size()), SQLITE_TRANSIENT);
    }
    verifier(base, rc);
  }
}

json colonne(sqlite3_stmt* stmt, int i) {
  switch (sqlite3_column_type(stmt, i)) {
    case SQLITE_INTEGER: return sqlite3_column_int64(stmt, i);
    case SQLITE_FLOAT: return sqlite3_column_double(stmt, i);
    case SQLITE_NULL: return nullptr;
    // Anything else, blobs included, is read as text over its full byte length.
    default: {
      auto texte = reinterpret_cast<const char*>(sqlite3_column_text(stmt, i));
      return std::string(texte, static_cast<size_t>(sqlite3_column_bytes(stmt, i)));
    }
  }
}

}  // namespace

Connexion::Connexion(const std::filesystem::path& chemin)
    : base_(chemin.string(), SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE | SQLite::OPEN_FULLMUTEX,
            ATTENTE_VERROU_MS) {
  // Extended result codes let est_violation tell a primary-key violation from a unique or
  // foreign-key one. WAL, synchronous FULL and foreign keys are set for this connection.
  sqlite3_extended_result_codes(handle(), 1);
  base_.exec("PRAGMA journal_mode=WAL");
  base_.exec("PRAGMA synchronous=FULL");
  base_.exec("PRAGMA foreign_keys=ON");
}

Connexion::~Connexion() {
  // An implicit transaction still open when the connection is destroyed is rolled back.
  if (en_transaction()) sqlite3_exec(handle(), "ROLLBACK", nullptr, nullptr, nullptr);
}

bool Connexion::en_transaction() const { return !sqlite3_get_autocommit(handle()); }

template <typename Rappel>
void Connexion::parcourir(std::string_view sql, const Params& params, Rappel&& rappel) {
  Instruction st;
  verifier(handle(), sqlite3_prepare_v2(handle(), sql.data(), static_cast<int>(sql.size()), &st.stmt, nullptr));
  if (!st.stmt) return;  // texte vide ou seulement un commentaire
  lier(handle(), st.stmt, params);
  // BEGIN is issued after binding but before the first step, so the first write already runs
  // inside the deferred transaction.
  if (!en_transaction() && ouvre_transaction(st.stmt, sql)) base_.exec("BEGIN");
  int rc;
  while ((rc = sqlite3_step(st.stmt)) == SQLITE_ROW) rappel(st.stmt);
  verifier(handle(), rc);
}

std::vector<json> Connexion::lignes(std::string_view sql, const Params& params) {
  std::vector<json> resultat;
  parcourir(sql, params, [&](sqlite3_stmt* stmt) {
    json l = json::object();
    const int n = sqlite3_column_count(stmt);
    for (int i = 0; i < n; ++i) l[sqlite3_column_name(stmt, i)] = colonne(stmt, i);
    resultat.push_back(std::move(l));
  });
  return resultat;
}

// Reads every row and keeps the first; no row gives nullopt.
std::optional<json> Connexion::ligne(std::string_view sql, const Params& params) {
  auto l = lignes(sql, params);
  if (l.empty()) return std::nullopt;
  return std::move(l.front());
}

// Steps through every row but keeps column 0 of the first. No row gives null, and so does a NULL
// column, which is why existence checks use SELECT 1.
json Connexion::valeur(std::string_view sql, const Params& params) {
  json v = nullptr;
  bool lu = false;
  parcourir(sql, params, [&](sqlite3_stmt* stmt) {
    if (!lu) v = colonne(stmt, 0);
    lu = true;
  });
  return v;
}

int Connexion::executer(std::string_view sql, const Params& params) {
  parcourir(sql, params, [](sqlite3_stmt*) {});
  // sqlite3_changes counts the rows changed by the latest INSERT, UPDATE or DELETE.
  return sqlite3_changes(handle());
}

void Connexion::commit() {
  if (en_transaction()) base_.exec("COMMIT");
}

void Connexion::rollback() {
  if (en_transaction()) base_.exec("ROLLBACK");
}

void Connexion::begin_immediate() {
  // A pending implicit transaction is committed first, because BEGIN inside an open transaction
  // fails.
  commit();
  base_.exec("BEGIN IMMEDIATE");
}

void Connexion::executer_script(const std::string& sql) { base_.exec(sql); }

// Commits the deletion and returns true. When a foreign key blocks it, it rolls back and returns
// false; other errors propagate.
bool supprimer_si_libre(Connexion& db, std::string_view sql, const Params& params) {
  try {
    db.executer(sql, params);
    db.commit();
    return true;
  } catch (const SQLite::Exception& e) {
    if (!est_violation(e, SQLITE_CONSTRAINT_FOREIGNKEY)) throw;
    db.rollback();
    return false;
  }
}

bool est_violation(const SQLite::Exception& e, int code_etendu) {
  return e.getExtendedErrorCode() == code_etendu;
}

}  // namespace suite
