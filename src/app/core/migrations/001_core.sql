-- Société, utilisateurs, journal d'audit et état des modules.
CREATE TABLE societe (
  id INTEGER PRIMARY KEY CHECK (id = 1),
  raison_sociale TEXT NOT NULL CHECK (raison_sociale <> ''),
  nif TEXT DEFAULT '',
  stat TEXT DEFAULT '',
  forme_juridique TEXT DEFAULT '',
  rcs TEXT DEFAULT '',
  adresse TEXT DEFAULT '',
  ville TEXT DEFAULT '',
  telephone TEXT DEFAULT '',
  email TEXT DEFAULT '',
  assujetti_tva INTEGER NOT NULL DEFAULT 1 CHECK (assujetti_tva IN (0, 1)),
  modifie_le TEXT DEFAULT (datetime('now'))
);

CREATE TABLE utilisateurs (
  id TEXT PRIMARY KEY,
  identifiant TEXT NOT NULL UNIQUE,
  nom_complet TEXT NOT NULL,
  mot_de_passe TEXT NOT NULL,
  role TEXT NOT NULL REFERENCES roles (code),
  actif INTEGER NOT NULL DEFAULT 1 CHECK (actif IN (0, 1)),
  derniere_cnx TEXT
);

CREATE TABLE journal_audit (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  utilisateur TEXT,
  action TEXT NOT NULL,
  detail TEXT,
  horodatage TEXT NOT NULL DEFAULT (datetime('now'))
);
-- Le verrou de connexion compte les échecs récents d'un identifiant.
CREATE INDEX journal_audit_action ON journal_audit (action, horodatage);

CREATE TABLE modules_actifs (
  nom TEXT PRIMARY KEY,
  actif INTEGER NOT NULL DEFAULT 1 CHECK (actif IN (0, 1)),
  active_le TEXT DEFAULT (datetime('now'))
);
