-- Schema and factory contents of the station database at schema version 8.
-- The build turns this file into db/default/.dborvane.db; later changes of
-- the schema arrive as numbered scripts in db/script/.

BEGIN TRANSACTION;

-- Banks: below 100 the receiver program's own banks, 100 to 199 the
-- importer's default banks, 200 and above importer banks with a user name.
CREATE TABLE tbl_DescBanchi (
    idBanco INTEGER PRIMARY KEY,
    Desc    TEXT NOT NULL DEFAULT '',
    Type    TEXT NOT NULL DEFAULT ''
);

-- Demodulation modes, keyed by the demodulation code.
CREATE TABLE tbl_Modi (
    idModo INTEGER PRIMARY KEY,
    Desc   TEXT NOT NULL DEFAULT ''
);

-- Memories (stored stations). Text columns never hold NULL; a row is
-- deleted by setting Enabled to 'false'.
CREATE TABLE tbl_Memorie (
    ID            INTEGER PRIMARY KEY AUTOINCREMENT,
    idBanco       INTEGER NOT NULL DEFAULT 1,
    idxMemoria    INTEGER NOT NULL DEFAULT 0,
    FreqHz        INTEGER NOT NULL DEFAULT 0,
    Name          TEXT NOT NULL DEFAULT '',
    ChDescDab     TEXT NOT NULL DEFAULT '',
    idModo        INTEGER NOT NULL DEFAULT 1,
    IdStazioneDab INTEGER NOT NULL DEFAULT 0,
    latitude      REAL DEFAULT -361,
    longitude     REAL DEFAULT -361,
    TimeUTC       TEXT NOT NULL DEFAULT '',
    Days          TEXT NOT NULL DEFAULT '',
    ITU           TEXT NOT NULL DEFAULT '',
    LANG          TEXT NOT NULL DEFAULT '',
    TARGET        TEXT NOT NULL DEFAULT '',
    ITUdsc        TEXT NOT NULL DEFAULT '',
    LANGdsc       TEXT NOT NULL DEFAULT '',
    TARGETdsc     TEXT NOT NULL DEFAULT '',
    StartDate     TEXT NOT NULL DEFAULT '',
    StopDate      TEXT NOT NULL DEFAULT '',
    LastHeard     TEXT NOT NULL DEFAULT '',
    Note          TEXT NOT NULL DEFAULT '',
    PCODE         DEFAULT NULL,
    REMARKS       DEFAULT NULL,
    Enabled       TEXT NOT NULL DEFAULT 'true'
);

-- Key/value settings. valore has NUMERIC affinity: a quoted number such as
-- '8' is stored and read back as the integer 8.
CREATE TABLE tbl_Configurazioni (
    Proprieta TEXT PRIMARY KEY NOT NULL,
    valore    NUMERIC
);

-- Scheduled recordings. Times are stored as hh:mm:ss, dates as yyyy/mm/dd.
CREATE TABLE tbl_RecSchedule (
    ID         INTEGER PRIMARY KEY AUTOINCREMENT,
    idx        INTEGER DEFAULT 0,
    Status     INTEGER DEFAULT 0,
    StartTime  TEXT DEFAULT '00:00:00',
    StopTime   TEXT DEFAULT '00:00:00',
    StartDate  TEXT DEFAULT '2025/01/01',
    StopDate   TEXT DEFAULT '2025/01/01',
    TimeType   INTEGER DEFAULT 0,
    FreqHz     INTEGER DEFAULT 0,
    Channels   DEFAULT 0,
    SampleRate INTEGER DEFAULT 0,
    NameRec    TEXT DEFAULT '',
    Note       TEXT DEFAULT ''
);

INSERT INTO tbl_Modi (idModo, Desc) VALUES
    (1, 'AM'), (2, 'SAM'), (3, 'CW'), (4, 'RTTY'), (5, 'LSB'), (6, 'USB'),
    (7, 'FM'), (8, 'WFM'), (9, 'DSB'), (10, 'IQ'), (11, 'DAB+');

-- The six fixed banks behind the channel windows' bank buttons.
INSERT INTO tbl_DescBanchi (idBanco, Desc, Type) VALUES
    (1, 'HF', 'Fixed'), (2, 'VHF', 'Fixed'), (3, 'Broadcast', 'Fixed'),
    (4, 'Utility', 'Fixed'), (5, 'Amateur', 'Fixed'), (6, 'DAB', 'Fixed');

INSERT INTO tbl_Configurazioni (Proprieta, valore) VALUES
    ('VersioneDB', '8'), ('Language', 'English'), ('Azienda', 'Orvane');

COMMIT;
