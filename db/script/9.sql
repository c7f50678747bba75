-- Schema version 9: indexes for the memory list and count queries, which
-- select by bank and frequency span.
CREATE INDEX IF NOT EXISTS idx_Memorie_Banco_Freq ON tbl_Memorie (idBanco, FreqHz);
