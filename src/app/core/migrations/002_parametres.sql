-- Paramètres du système, écrits par upsert sur la clé.
CREATE TABLE parametres (
  cle TEXT PRIMARY KEY,
  valeur TEXT
);
