/*
 * Holds the two SQL scripts behind the sample database: one creates six tables, five indexes and a
 * view, and the other fills the tables with a small music store catalogue and its customers.
 * open_sample_database runs them in that order on every open, so the contents script can rely on
 * every table and every column default already existing.
 */
#include "engines/sqlite/sample_scripts.h"

namespace dbc {

// Declared types follow SQLite's affinity rules. DATE, DATETIME, BOOLEAN and NUMERIC(10,2) get
// numeric affinity, so date texts such as '1981-05-14', which are not numbers, stay as text, and
// precision is not enforced. Only tracks.unit_price and tracks.explicit have defaults. The
// track_catalog view uses LEFT JOINs throughout, so a track with no album, artist or genre still
// appears, with nulls in those columns. Each index covers a reference column or customers.country.
const char* const kSampleSchemaScript = R"sql(
CREATE TABLE artists (
    artist_id INTEGER PRIMARY KEY,
    name TEXT NOT NULL,
    country TEXT,
    founded INTEGER
);
CREATE TABLE albums (
    album_id INTEGER PRIMARY KEY,
    title TEXT NOT NULL,
    artist_id INTEGER NOT NULL REFERENCES artists(artist_id),
    release_date DATE,
    rating REAL
);
CREATE TABLE genres (
    genre_id INTEGER PRIMARY KEY,
    name TEXT NOT NULL UNIQUE
);
CREATE TABLE tracks (
    track_id INTEGER PRIMARY KEY,
    name TEXT NOT NULL,
    album_id INTEGER REFERENCES albums(album_id),
    genre_id INTEGER REFERENCES genres(genre_id),
    duration_ms INTEGER NOT NULL,
    unit_price NUMERIC(10,2) NOT NULL DEFAULT 0.99,
    explicit BOOLEAN NOT NULL DEFAULT 0,
    composer TEXT
);
CREATE TABLE customers (
    customer_id INTEGER PRIMARY KEY,
    first_name TEXT NOT NULL,
    last_name TEXT NOT NULL,
    email TEXT NOT NULL UNIQUE,
    city TEXT,
    country TEXT,
    signup_at DATETIME
);
CREATE TABLE invoices (
    invoice_id INTEGER PRIMARY KEY,
    customer_id INTEGER NOT NULL REFERENCES customers(customer_id),
    invoice_date DATETIME NOT NULL,
    total NUMERIC(10,2) NOT NULL
);
CREATE INDEX idx_albums_artist ON albums(artist_id);
CREATE INDEX idx_tracks_album ON tracks(album_id);
CREATE INDEX idx_tracks_genre ON tracks(genre_id);
CREATE INDEX idx_invoices_customer ON invoices(customer_id);
CREATE INDEX idx_customers_country ON customers(country);
CREATE VIEW track_catalog AS
SELECT t.track_id, t.name AS track, ar.name AS artist, al.title AS album, g.name AS genre, t.unit_price
FROM tracks t
LEFT JOIN albums al ON al.album_id = t.album_id
LEFT JOIN artists ar ON ar.artist_id = al.artist_id
LEFT JOIN genres g ON g.genre_id = t.genre_id;
)sql";

// Rows are inserted in reference order (genres, artists, albums, tracks, then customers and
// invoices) with explicit ids, so every referenced row already exists when it is needed. Some
// values are NULL on purpose to give nullable columns examples: an artist's country, an album's
// rating, several composers, and one customer's city and signup time. Customer 6 has no invoices.
// The invoices carry only totals, and no table links them to tracks.
const char* const kSampleContentsScript = R"sql(
INSERT INTO genres (genre_id, name) VALUES
    (1, 'Rock'), (2, 'Jazz'), (3, 'Electronic'), (4, 'Classical'), (5, 'Hip-Hop'), (6, 'Ambient');
INSERT INTO artists (artist_id, name, country, founded) VALUES
    (1, 'The Lantern Vale', 'GB', 1976),
    (2, 'Mira Okafor Quartet', 'US', 1988),
    (3, 'Neon Tidewater', 'DE', 2004),
    (4, 'Halden String Ensemble', 'NO', 1993),
    (5, 'Cipher Avenue', 'US', 2011),
    (6, 'Saltmarsh Drift', NULL, 2019),
    (7, 'Juniper Kites', 'CA', 1999);
INSERT INTO albums (album_id, title, artist_id, release_date, rating) VALUES
    (1, 'Harbour Lights', 1, '1981-05-14', 4.6),
    (2, 'Blue Hour Sessions', 2, '1990-09-03', 4.9),
    (3, 'Static Bloom', 3, '2006-02-20', 4.2),
    (4, 'Winter Cadences', 4, '1997-11-11', 4.4),
    (5, 'Concrete Verses', 5, '2013-07-26', 3.9),
    (6, 'Night Shift Ledger', 5, '2018-03-09', 4.1),
    (7, 'Low Tide Radio', 6, '2022-01-28', NULL),
    (8, 'Paper Sky Parade', 7, '2001-06-15', 4.7);
INSERT INTO tracks (track_id, name, album_id, genre_id, duration_ms, unit_price, explicit, composer) VALUES
    (1, 'Lamplight on the Quay', 1, 1, 245000, 0.99, 0, 'R. Calloway'),
    (2, 'Gravel and Gold', 1, 1, 198000, 0.99, 0, 'R. Calloway'),
    (3, 'Fog Over Dunmore', 1, 6, 312000, 0.79, 0, NULL),
    (4, 'Slow Burn Waltz', 2, 2, 402000, 1.29, 0, 'M. Okafor'),
    (5, 'Fifth Street Nocturne', 2, 2, 356000, 1.29, 0, 'M. Okafor'),
    (6, 'Circuit Garden', 3, 3, 287000, 0.99, 0, 'L. Brandt'),
    (7, 'Pulse Arcade', 3, 3, 264000, 0.99, 0, NULL),
    (8, 'Aurora Adagio', 4, 4, 600000, 1.49, 0, 'E. Halvorsen'),
    (9, 'Fjord Variations', 4, 4, 541000, 1.49, 0, 'E. Halvorsen'),
    (10, 'Block Party Ledger', 5, 5, 221000, 1.29, 1, 'D. Reyes'),
    (11, 'Overtime', 6, 5, 233000, 1.29, 1, 'D. Reyes'),
    (12, 'Night Bus Static', 6, 3, 276000, 0.99, 0, NULL),
    (13, 'Salt Flats', 7, 6, 498000, 0.79, 0, NULL),
    (14, 'Estuary Hum', 7, 6, 455000, 0.79, 0, 'S. Marsh'),
    (15, 'Kite String Swing', 8, 2, 219000, 0.99, 0, NULL);
INSERT INTO customers (customer_id, first_name, last_name, email, city, country, signup_at) VALUES
    (1, 'Ada', 'Lindqvist', 'ada.lindqvist@example.com', 'Uppsala', 'SE', '2023-01-14 09:32:10'),
    (2, 'Tomas', 'Ferreira', 'tomas.ferreira@example.org', 'Porto', 'PT', '2023-02-03 18:05:44'),
    (3, 'Nia', 'Okonkwo', 'nia.okonkwo@example.net', 'Lagos', 'NG', '2023-03-21 07:48:02'),
    (4, 'Felix', 'Marchetti', 'felix.marchetti@example.com', 'Bologna', 'IT', '2023-05-09 21:15:30'),
    (5, 'June', 'Takahara', 'june.takahara@example.org', NULL, 'JP', NULL),
    (6, 'Owen', 'Pritchard', 'owen.pritchard@example.net', 'Cardiff', 'GB', '2023-08-30 12:00:00');
INSERT INTO invoices (invoice_id, customer_id, invoice_date, total) VALUES
    (1, 1, '2023-02-01 10:15:00', 2.28),
    (2, 1, '2023-04-12 19:40:00', 4.47),
    (3, 2, '2023-02-20 08:05:00', 0.99),
    (4, 2, '2023-06-02 14:30:00', 2.58),
    (5, 3, '2023-04-01 16:45:00', 1.49),
    (6, 4, '2023-07-18 11:20:00', 0.79),
    (7, 5, '2023-09-05 22:10:00', 3.77);
)sql";

}  // namespace dbc
