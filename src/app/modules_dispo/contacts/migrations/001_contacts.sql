-- L'annuaire partagé : clients, fournisseurs, partenaires et prospects.
CREATE TABLE contacts (
  id TEXT PRIMARY KEY,
  nom TEXT NOT NULL CHECK (nom <> ''),
  nature TEXT DEFAULT 'societe',
  nif TEXT,
  stat TEXT,
  telephone TEXT,
  email TEXT,
  adresse TEXT,
  ville TEXT,
  notes TEXT,
  est_client INTEGER NOT NULL DEFAULT 0 CHECK (est_client IN (0, 1)),
  est_fournisseur INTEGER NOT NULL DEFAULT 0 CHECK (est_fournisseur IN (0, 1)),
  actif INTEGER NOT NULL DEFAULT 1 CHECK (actif IN (0, 1)),
  modifie_le TEXT DEFAULT (datetime('now'))
);
-- La liste se lit par actifs d'abord puis par nom.
CREATE INDEX contacts_actif_nom ON contacts (actif DESC, nom);
