-- Le catalogue : catégories et articles, prix TTC en Ariary entiers.
CREATE TABLE article_categories (
  id TEXT PRIMARY KEY,
  nom TEXT NOT NULL UNIQUE,
  ordre INTEGER NOT NULL DEFAULT 0,
  actif INTEGER NOT NULL DEFAULT 1 CHECK (actif IN (0, 1))
);

CREATE TABLE articles (
  id TEXT PRIMARY KEY,
  code TEXT NOT NULL UNIQUE,
  libelle TEXT NOT NULL CHECK (libelle <> ''),
  categorie_id TEXT REFERENCES article_categories (id),
  nature TEXT NOT NULL DEFAULT 'bien' CHECK (nature IN ('bien', 'service')),
  unite TEXT NOT NULL DEFAULT 'unité',
  prix_ttc INTEGER NOT NULL DEFAULT 0 CHECK (prix_ttc >= 0),
  taux_tva INTEGER NOT NULL DEFAULT 20 CHECK (taux_tva BETWEEN 0 AND 100),
  vendu INTEGER NOT NULL DEFAULT 1 CHECK (vendu IN (0, 1)),
  achete INTEGER NOT NULL DEFAULT 0 CHECK (achete IN (0, 1)),
  actif INTEGER NOT NULL DEFAULT 1 CHECK (actif IN (0, 1)),
  modifie_le TEXT DEFAULT (datetime('now'))
);
CREATE INDEX articles_categorie ON articles (categorie_id);
