<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en_US" sourcelanguage="zh_CN">
<context>
    <name>AboutDialog</name>
    <message>
        <source>关于 Quimb</source>
        <translation>About Quimb</translation>
    </message>
    <message>
        <source>Quimb，2.0.0.5 版</source>
        <translation>Quimb, version 2.0.0.5</translation>
    </message>
    <message>
        <source>Linux 版，Qt 6 构建</source>
        <translation>For Linux, built with Qt 6</translation>
    </message>
    <message>
        <source>确定</source>
        <translation>OK</translation>
    </message>
</context>
<context>
    <name>AdvancedSearchRow</name>
    <message>
        <source>任意类型</source>
        <translation>Any type</translation>
    </message>
    <message>
        <source>视频</source>
        <translation>Video</translation>
    </message>
    <message>
        <source>音频</source>
        <translation>Audio</translation>
    </message>
    <message>
        <source>图片</source>
        <translation>Images</translation>
    </message>
    <message>
        <source>文档</source>
        <translation>Documents</translation>
    </message>
    <message>
        <source>程序</source>
        <translation>Programs</translation>
    </message>
    <message>
        <source>压缩包</source>
        <translation>Archives</translation>
    </message>
    <message>
        <source>如 700M</source>
        <translation>e.g. 700M</translation>
    </message>
    <message>
        <source>如 mkv</source>
        <translation>e.g. mkv</translation>
    </message>
    <message>
        <source>不限</source>
        <translation>Any</translation>
    </message>
    <message>
        <source>类型：</source>
        <translation>Type:</translation>
    </message>
    <message>
        <source>最小：</source>
        <translation>Min size:</translation>
    </message>
    <message>
        <source>最大：</source>
        <translation>Max size:</translation>
    </message>
    <message>
        <source>扩展名：</source>
        <translation>Extension:</translation>
    </message>
    <message>
        <source>最少来源：</source>
        <translation>Min sources:</translation>
    </message>
</context>
<context>
    <name>BaiduLoginBox</name>
    <message>
        <source>登陆</source>
        <translation>Log in</translation>
    </message>
    <message>
        <source>百度用户名：</source>
        <translation>Baidu user:</translation>
    </message>
    <message>
        <source>百 度 密 码：</source>
        <translation>Password:</translation>
    </message>
    <message>
        <source>登陆失败</source>
        <translation>Login failed</translation>
    </message>
    <message>
        <source>错误</source>
        <translation>Error</translation>
    </message>
</context>
<context>
    <name>CliText</name>
    <message>
        <source>nothing to search yet: Quimb searches what you set up. Name a Torznab indexer
(QUIMB_TORZNAB=URL|KEY, or run Jackett or Prowlarr on this machine), an eD2k server
list (--server-met FILE, or aMule&apos;s ~/.aMule/server.met) or Kad contacts
(--kad-nodes FILE, or aMule&apos;s ~/.aMule/nodes.dat), then search with --engine all.</source>
        <translation>nothing to search yet: Quimb searches what you set up. Name a Torznab indexer
(QUIMB_TORZNAB=URL|KEY, or run Jackett or Prowlarr on this machine), an eD2k server
list (--server-met FILE, or aMule&apos;s ~/.aMule/server.met) or Kad contacts
(--kad-nodes FILE, or aMule&apos;s ~/.aMule/nodes.dat), then search with --engine all.</translation>
    </message>
    <message>
        <source>usage: quimb-cli search [--engine %ENGINES%|all|ID,ID...] [--server-met FILE]
                        [--format tsv|json] [--stream] [--category N]
                        [--kad-nodes FILE] [--type TYPE] [--min-size SIZE]
                        [--max-size SIZE] [--ext EXT] [--min-sources N] KEYWORD
       quimb-cli send [--to NAME] [--timeout SECONDS] LINK...
       quimb-cli info [--timeout SECONDS] [--format tsv|json] LINK
       quimb-cli play [--file N] [--url-only] LINK
%ENGINE_COMMANDS%       quimb-cli --help | --version

Runs Quimb&apos;s start-up sequence and one search, then prints every row of the result
list on stdout: file name, size, sources, link, separated by TAB (UTF-8). Backslash,
TAB, CR, LF and NUL inside a cell are written \\, \t, \r, \n, \0, every other
control character (0x01-0x1f, 0x7f) as \x and two lower-case hex digits (ESC is
\x1b). The count text and notices go to stderr. The engine is magnet unless
--engine names another.

  --engine all       every engine with something to ask (Torznab with indexers, Kad
                     with contacts) at once, in one list; --engine ID,ID... (a comma
                     list) the engines named. With more than one engine, rows of the
                     same file are printed once with the sources of all of them added
                     up: eD2k rows with the same eD2k hash, torrent rows with the same
                     btih (never an eD2k row with a torrent row); a row without a
                     readable hash is printed once per link
  --server-met FILE  the eD2k servers of this server.met file join the list from the
                     service host (default: QUIMB_SERVER_MET; at most 100 servers)
  --kad-nodes FILE   the Kad engine starts from this nodes.dat (default:
                     QUIMB_KAD_NODES, else the one saved in ~/.local/share/Quimb)
  --format json      JSON Lines instead: one object per row with name, size (bytes,
                     null when unknown or the site gives only a text), size_text,
                     sources and complete_sources (numbers, null for magnet rows),
                     link and engine (its id, as --engine names it); torznab rows
                     add seeders and peers
  --stream           print each row as soon as it arrives (arrival order, flushed
                     per row) instead of the list at the end; a JSON row also has
                     position, its index in the list. When a row takes in another
                     row of the same file, it is printed again with the new sums (in
                     JSON with the same position; in TSV, the later line of a link
                     stands). The search stops when the reader of the pipe goes away.
  --category N       the engine&apos;s category id (Torznab: 2000 films, 3000 audio, 5000
                     TV, 7000 books); every category unless given

For eD2k servers and Kad the keyword may be an expression: AND, OR and NOT (in
capitals, between words; NOT means without), parentheses, and &quot;quoted phrases&quot;.
One they could not read is refused before it is sent (exit 2, the fault on stderr):
an operator without a term on each side, an odd quote, an unmatched parenthesis,
groups nested more than 32 deep, more than 100 terms, no word at all. Other engines
take the keyword as typed. These limits go with it to eD2k servers and Kad nodes, and
every engine&apos;s rows are held to them as they arrive (an engine that cannot send
them is named on stderr); a row that does not tell its size, sources or type (by
its name&apos;s extension) is kept:
  --type TYPE        video, audio, image, doc, program or archive (or 视频, 音频,
                     图片, 文档, 程序, 压缩包)
  --min-size SIZE    at least SIZE: bytes, or a number with K, M, G or T (1024
  --max-size SIZE    multiples: 700M, 4G, 1.5G); at most SIZE
  --ext EXT          files with this extension (mkv, iso; without the dot)
  --min-sources N    files with at least N sources

Hosts come from QUIMB_SERVICE_HOST, QUIMB_STATS_HOST, QUIMB_MAGNET_HOST (host or
host:port), the Torznab indexers from QUIMB_TORZNAB (URL|KEY[,URL|KEY...]). A host
that cannot be reached is named on stderr with the reason (an indexer by its address,
never its key).

Exit status: 0 the search ran (with or without rows; hosts that failed are named on
stderr); 2 usage error (a --server-met file that cannot be read included); 3 no host
answered and no row was found; 1 the rows could not be written to stdout (a full disk,
a closed stdout: named on stderr; the search ends at the first failed write); 130 or 143
interrupted by SIGINT or SIGTERM (the rows found so far are printed). A reader of a pipe
that goes away ends quimb-cli by SIGPIPE, or with 1 when SIGPIPE is ignored.
</source>
        <translation>usage: quimb-cli search [--engine %ENGINES%|all|ID,ID...] [--server-met FILE]
                        [--format tsv|json] [--stream] [--category N]
                        [--kad-nodes FILE] [--type TYPE] [--min-size SIZE]
                        [--max-size SIZE] [--ext EXT] [--min-sources N] KEYWORD
       quimb-cli send [--to NAME] [--timeout SECONDS] LINK...
       quimb-cli info [--timeout SECONDS] [--format tsv|json] LINK
       quimb-cli play [--file N] [--url-only] LINK
%ENGINE_COMMANDS%       quimb-cli --help | --version

Runs Quimb&apos;s start-up sequence and one search, then prints every row of the result
list on stdout: file name, size, sources, link, separated by TAB (UTF-8). Backslash,
TAB, CR, LF and NUL inside a cell are written \\, \t, \r, \n, \0, every other
control character (0x01-0x1f, 0x7f) as \x and two lower-case hex digits (ESC is
\x1b). The count text and notices go to stderr. The engine is magnet unless
--engine names another.

  --engine all       every engine with something to ask (Torznab with indexers, Kad
                     with contacts) at once, in one list; --engine ID,ID... (a comma
                     list) the engines named. With more than one engine, rows of the
                     same file are printed once with the sources of all of them added
                     up: eD2k rows with the same eD2k hash, torrent rows with the same
                     btih (never an eD2k row with a torrent row); a row without a
                     readable hash is printed once per link
  --server-met FILE  the eD2k servers of this server.met file join the list from the
                     service host (default: QUIMB_SERVER_MET; at most 100 servers)
  --kad-nodes FILE   the Kad engine starts from this nodes.dat (default:
                     QUIMB_KAD_NODES, else the one saved in ~/.local/share/Quimb)
  --format json      JSON Lines instead: one object per row with name, size (bytes,
                     null when unknown or the site gives only a text), size_text,
                     sources and complete_sources (numbers, null for magnet rows),
                     link and engine (its id, as --engine names it); torznab rows
                     add seeders and peers
  --stream           print each row as soon as it arrives (arrival order, flushed
                     per row) instead of the list at the end; a JSON row also has
                     position, its index in the list. When a row takes in another
                     row of the same file, it is printed again with the new sums (in
                     JSON with the same position; in TSV, the later line of a link
                     stands). The search stops when the reader of the pipe goes away.
  --category N       the engine&apos;s category id (Torznab: 2000 films, 3000 audio, 5000
                     TV, 7000 books); every category unless given

For eD2k servers and Kad the keyword may be an expression: AND, OR and NOT (in
capitals, between words; NOT means without), parentheses, and &quot;quoted phrases&quot;.
One they could not read is refused before it is sent (exit 2, the fault on stderr):
an operator without a term on each side, an odd quote, an unmatched parenthesis,
groups nested more than 32 deep, more than 100 terms, no word at all. Other engines
take the keyword as typed. These limits go with it to eD2k servers and Kad nodes, and
every engine&apos;s rows are held to them as they arrive (an engine that cannot send
them is named on stderr); a row that does not tell its size, sources or type (by
its name&apos;s extension) is kept:
  --type TYPE        video, audio, image, doc, program or archive (or 视频, 音频,
                     图片, 文档, 程序, 压缩包)
  --min-size SIZE    at least SIZE: bytes, or a number with K, M, G or T (1024
  --max-size SIZE    multiples: 700M, 4G, 1.5G); at most SIZE
  --ext EXT          files with this extension (mkv, iso; without the dot)
  --min-sources N    files with at least N sources

Hosts come from QUIMB_SERVICE_HOST, QUIMB_STATS_HOST, QUIMB_MAGNET_HOST (host or
host:port), the Torznab indexers from QUIMB_TORZNAB (URL|KEY[,URL|KEY...]). A host
that cannot be reached is named on stderr with the reason (an indexer by its address,
never its key).

Exit status: 0 the search ran (with or without rows; hosts that failed are named on
stderr); 2 usage error (a --server-met file that cannot be read included); 3 no host
answered and no row was found; 1 the rows could not be written to stdout (a full disk,
a closed stdout: named on stderr; the search ends at the first failed write); 130 or 143
interrupted by SIGINT or SIGTERM (the rows found so far are printed). A reader of a pipe
that goes away ends quimb-cli by SIGPIPE, or with 1 when SIGPIPE is ignored.
</translation>
    </message>
    <message>
        <source>cannot write to stdout: %1</source>
        <translation>cannot write to stdout: %1</translation>
    </message>
    <message>
        <source>有新版本：%1（当前 %2）</source>
        <translation>a new version is available: %1 (this is %2)</translation>
    </message>
    <message>
        <source>%1 needs a command (%2)</source>
        <translation>%1 needs a command (%2)</translation>
    </message>
    <message>
        <source>unknown command &apos;%1 %2&apos; (%1 commands: %3)</source>
        <translation>unknown command &apos;%1 %2&apos; (%1 commands: %3)</translation>
    </message>
    <message>
        <source>a command is needed (search, send, info, play or dht)</source>
        <translation>a command is needed (search, send, info, play or dht)</translation>
    </message>
    <message>
        <source>%1&apos;s options go after it: quimb-cli %1 [OPTIONS] %2</source>
        <translation>%1&apos;s options go after it: quimb-cli %1 [OPTIONS] %2</translation>
    </message>
    <message>
        <source>dht needs a command: quimb-cli dht crawl [OPTIONS]</source>
        <translation>dht needs a command: quimb-cli dht crawl [OPTIONS]</translation>
    </message>
    <message>
        <source>unknown command &apos;%1&apos; (commands: %2)</source>
        <translation>unknown command &apos;%1&apos; (commands: %2)</translation>
    </message>
    <message>
        <source>more than one keyword (quote a keyword with spaces)</source>
        <translation>more than one keyword (quote a keyword with spaces)</translation>
    </message>
    <message>
        <source>no keyword given</source>
        <translation>no keyword given</translation>
    </message>
    <message>
        <source>--engine needs all, or one or more (with commas) of: %1</source>
        <translation>--engine needs all, or one or more (with commas) of: %1</translation>
    </message>
    <message>
        <source>--format needs tsv or json</source>
        <translation>--format needs tsv or json</translation>
    </message>
    <message>
        <source>--category needs a category number such as 2000</source>
        <translation>--category needs a category number such as 2000</translation>
    </message>
    <message>
        <source>--server-met needs a file</source>
        <translation>--server-met needs a file</translation>
    </message>
    <message>
        <source>--kad-nodes needs a file</source>
        <translation>--kad-nodes needs a file</translation>
    </message>
    <message>
        <source>--type needs video, audio, image, doc, program or archive</source>
        <translation>--type needs video, audio, image, doc, program or archive</translation>
    </message>
    <message>
        <source>--%1 needs a size such as 700M, 4G or a number of bytes</source>
        <translation>--%1 needs a size such as 700M, 4G or a number of bytes</translation>
    </message>
    <message>
        <source>--min-size is above --max-size</source>
        <translation>--min-size is above --max-size</translation>
    </message>
    <message>
        <source>--ext needs an extension such as mkv</source>
        <translation>--ext needs an extension such as mkv</translation>
    </message>
    <message>
        <source>--min-sources needs a number</source>
        <translation>--min-sources needs a number</translation>
    </message>
    <message>
        <source>using %1</source>
        <translation>using %1</translation>
    </message>
    <message>
        <source>%1: cannot send the limits; applied to its rows</source>
        <translation>%1: cannot send the limits; applied to its rows</translation>
    </message>
    <message>
        <source>search interrupted</source>
        <translation>search interrupted</translation>
    </message>
    <message>
        <source>Try &apos;quimb-cli --help&apos; for more.</source>
        <translation>Try &apos;quimb-cli --help&apos; for more.</translation>
    </message>
    <message>
        <source>no link given</source>
        <translation>no link given</translation>
    </message>
    <message>
        <source>one link at a time</source>
        <translation>one link at a time</translation>
    </message>
    <message>
        <source>neither a magnet link nor an http(s) link to a .torrent file</source>
        <translation>neither a magnet link nor an http(s) link to a .torrent file</translation>
    </message>
    <message numerus="yes">
        <source>%1: %n files, %2 bytes</source>
        <translation>
            <numerusform>%1: %n file, %2 bytes</numerusform>
            <numerusform>%1: %n files, %2 bytes</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>, %n peers, %1 seeds</source>
        <translation>
            <numerusform>, %n peer, %1 seeds</numerusform>
            <numerusform>, %n peers, %1 seeds</numerusform>
        </translation>
    </message>
    <message>
        <source>info interrupted</source>
        <translation>info interrupted</translation>
    </message>
    <message numerus="yes">
        <source>fetching the torrent&apos;s metadata, %n peers found</source>
        <translation>
            <numerusform>fetching the torrent&apos;s metadata, %n peer found</numerusform>
            <numerusform>fetching the torrent&apos;s metadata, %n peers found</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%1%2 of %3 ready (%4%), %5/s, %n peers (%6 seeds)</source>
        <translation>
            <numerusform>%1%2 of %3 ready (%4%), %5/s, %n peer (%6 seeds)</numerusform>
            <numerusform>%1%2 of %3 ready (%4%), %5/s, %n peers (%6 seeds)</numerusform>
        </translation>
    </message>
    <message>
        <source>buffering: </source>
        <translation>buffering: </translation>
    </message>
    <message>
        <source>play takes one link</source>
        <translation>play takes one link</translation>
    </message>
    <message>
        <source>neither a magnet link nor a link to a .torrent file</source>
        <translation>neither a magnet link nor a link to a .torrent file</translation>
    </message>
    <message>
        <source>--file needs a file&apos;s index (0, 1, ...)</source>
        <translation>--file needs a file&apos;s index (0, 1, ...)</translation>
    </message>
    <message>
        <source>the player %1 cannot be started: %2</source>
        <translation>the player %1 cannot be started: %2</translation>
    </message>
    <message>
        <source>the player ended abnormally</source>
        <translation>the player ended abnormally</translation>
    </message>
    <message>
        <source>the player ended with status %1</source>
        <translation>the player ended with status %1</translation>
    </message>
    <message>
        <source>--to needs a server&apos;s name</source>
        <translation>--to needs a server&apos;s name</translation>
    </message>
    <message>
        <source>no download server is set (settings dialog or %1)</source>
        <translation>no download server is set (settings dialog or %1)</translation>
    </message>
</context>
<context>
    <name>DhtCollectSection</name>
    <message>
        <source>后台收集 DHT 种子</source>
        <translation>Collect DHT torrents in the background</translation>
    </message>
    <message>
        <source>窗口打开时从 BitTorrent DHT 网络收集种子的名称和文件列表，存入本机索引，供“DHT网络”搜索</source>
        <translation>While the window is open, collect torrent names and file lists from the BitTorrent DHT into a local index that “DHT network” searches</translation>
    </message>
    <message>
        <source>不限</source>
        <translation>No limit</translation>
    </message>
    <message>
        <source>收集时的上传与下载速度上限；0 为不限</source>
        <translation>Upload and download limit while collecting; 0 for none</translation>
    </message>
    <message>
        <source>索引超出时，最久未见的种子先被删除</source>
        <translation>When the index grows past this, the torrents seen longest ago go first</translation>
    </message>
    <message>
        <source>带宽上限：</source>
        <translation>Bandwidth:</translation>
    </message>
    <message>
        <source>索引上限：</source>
        <translation>Index size:</translation>
    </message>
</context>
<context>
    <name>DhtCollectWork</name>
    <message>
        <source>无法写入索引：%1</source>
        <translation>Cannot write the index: %1</translation>
    </message>
    <message>
        <source>已停止：%1</source>
        <translation>Stopped: %1</translation>
    </message>
    <message>
        <source>未开启</source>
        <translation>Off</translation>
    </message>
    <message>
        <source>正在连接 DHT 网络…</source>
        <translation>Connecting to the DHT…</translation>
    </message>
    <message numerus="yes">
        <source>正在收集：已收集 %n 个种子，每分钟 %1 个</source>
        <translation>
            <numerusform>Collecting: %n torrent indexed, %1 a minute</numerusform>
            <numerusform>Collecting: %n torrents indexed, %1 a minute</numerusform>
        </translation>
    </message>
</context>
<context>
    <name>DhtCommands</name>
    <message>
        <source>usage: quimb-cli dht stats [--index FILE]

Prints the figures of the DHT index, one per line as a name and a number separated by
TAB: torrents, files (every file of them, listed or not), deleted (hashes removed and
never fetched again), bytes_on_disk (the database and its write-ahead log) and
bytes_per_torrent.

  --index FILE  the index (default: QUIMB_DHT_INDEX, else
                ~/.local/share/Quimb/dht.sqlite)

Exit status: 0 the figures are printed (all 0 for an index not made yet); 2 usage error;
3 the file is no DHT index or cannot be read.
</source>
        <translation>usage: quimb-cli dht stats [--index FILE]

Prints the figures of the DHT index, one per line as a name and a number separated by
TAB: torrents, files (every file of them, listed or not), deleted (hashes removed and
never fetched again), bytes_on_disk (the database and its write-ahead log) and
bytes_per_torrent.

  --index FILE  the index (default: QUIMB_DHT_INDEX, else
                ~/.local/share/Quimb/dht.sqlite)

Exit status: 0 the figures are printed (all 0 for an index not made yet); 2 usage error;
3 the file is no DHT index or cannot be read.
</translation>
    </message>
    <message>
        <source>usage: quimb-cli dht serve [--listen ADDR:PORT] [--key KEY] [--index FILE]

Answers Torznab requests from the DHT index, so that Sonarr, Radarr, Prowlarr, a
Jackett client or the Torznab engine of another Quimb can search it: GET /api with
t=caps, or t=search (also t=tvsearch and t=movie) with q (the keyword, with AND, OR,
NOT, groups and phrases as for eD2k), offset, limit (at most 100) and cat (2000 films
and 5000 TV: video; 3000 audio; 4000 programs and disc images; 7000 books and
documents; 8000 the rest). Each item is a magnet link with the torrent&apos;s name, size,
files and the peers found, given as seeders and peers. Prints the API&apos;s address on
stdout once it listens, and serves until SIGINT or SIGTERM.

  --listen ADDR:PORT  where to listen (default 127.0.0.1:9118; [::1]:PORT for IPv6;
                      port 0 picks a free one)
  --key KEY           the API key requests must give as apikey (default:
                      QUIMB_DHT_SERVE_KEY). Required unless ADDR is a loopback address:
                      without one, serve refuses to listen beyond this machine
  --index FILE        the index (default: QUIMB_DHT_INDEX, else
                      ~/.local/share/Quimb/dht.sqlite)

In Quimb: QUIMB_TORZNAB=http://ADDR:PORT/api|KEY.

Exit status: 0 stopped by SIGINT or SIGTERM; 2 usage error (a key missing for an
address beyond loopback included); 3 the index cannot be read or the address cannot
be listened on.
</source>
        <translation>usage: quimb-cli dht serve [--listen ADDR:PORT] [--key KEY] [--index FILE]

Answers Torznab requests from the DHT index, so that Sonarr, Radarr, Prowlarr, a
Jackett client or the Torznab engine of another Quimb can search it: GET /api with
t=caps, or t=search (also t=tvsearch and t=movie) with q (the keyword, with AND, OR,
NOT, groups and phrases as for eD2k), offset, limit (at most 100) and cat (2000 films
and 5000 TV: video; 3000 audio; 4000 programs and disc images; 7000 books and
documents; 8000 the rest). Each item is a magnet link with the torrent&apos;s name, size,
files and the peers found, given as seeders and peers. Prints the API&apos;s address on
stdout once it listens, and serves until SIGINT or SIGTERM.

  --listen ADDR:PORT  where to listen (default 127.0.0.1:9118; [::1]:PORT for IPv6;
                      port 0 picks a free one)
  --key KEY           the API key requests must give as apikey (default:
                      QUIMB_DHT_SERVE_KEY). Required unless ADDR is a loopback address:
                      without one, serve refuses to listen beyond this machine
  --index FILE        the index (default: QUIMB_DHT_INDEX, else
                      ~/.local/share/Quimb/dht.sqlite)

In Quimb: QUIMB_TORZNAB=http://ADDR:PORT/api|KEY.

Exit status: 0 stopped by SIGINT or SIGTERM; 2 usage error (a key missing for an
address beyond loopback included); 3 the index cannot be read or the address cannot
be listened on.
</translation>
    </message>
    <message>
        <source>usage: quimb-cli dht crawl [--duration SECONDS] [--index FILE]

Crawls the BitTorrent DHT into the index: asks its nodes for samples of the info hashes
they hold (BEP 51), fetches the name and files of each one not yet known from its peers,
without downloading any content, and keeps them. A progress line on stderr counts the
hashes sampled, the metadata fetched, the torrents kept and the rate. Runs until SIGINT
or SIGTERM, or for --duration; what was fetched is kept either way.

  --duration SECONDS  stop after this long (default: until interrupted)
  --index FILE        the index (default: QUIMB_DHT_INDEX, else
                      ~/.local/share/Quimb/dht.sqlite)

The DHT starts from QUIMB_DHT_BOOTSTRAP=HOST:PORT[,...] (default the public routers);
the session listens on QUIMB_BT_LISTEN=HOST:PORT[,...]. Addresses on loopback, private
or reserved networks are only asked when the bootstrap nodes are on such a network.

Exit status: 0 the time is up; 2 usage error; 3 the index cannot be written or the
crawl cannot run (no DHT); 130 or 143 interrupted by SIGINT or SIGTERM.
</source>
        <translation>usage: quimb-cli dht crawl [--duration SECONDS] [--index FILE]

Crawls the BitTorrent DHT into the index: asks its nodes for samples of the info hashes
they hold (BEP 51), fetches the name and files of each one not yet known from its peers,
without downloading any content, and keeps them. A progress line on stderr counts the
hashes sampled, the metadata fetched, the torrents kept and the rate. Runs until SIGINT
or SIGTERM, or for --duration; what was fetched is kept either way.

  --duration SECONDS  stop after this long (default: until interrupted)
  --index FILE        the index (default: QUIMB_DHT_INDEX, else
                      ~/.local/share/Quimb/dht.sqlite)

The DHT starts from QUIMB_DHT_BOOTSTRAP=HOST:PORT[,...] (default the public routers);
the session listens on QUIMB_BT_LISTEN=HOST:PORT[,...]. Addresses on loopback, private
or reserved networks are only asked when the bootstrap nodes are on such a network.

Exit status: 0 the time is up; 2 usage error; 3 the index cannot be written or the
crawl cannot run (no DHT); 130 or 143 interrupted by SIGINT or SIGTERM.
</translation>
    </message>
    <message>
        <source>Try &apos;quimb-cli dht --help&apos; for more.</source>
        <translation>Try &apos;quimb-cli dht --help&apos; for more.</translation>
    </message>
    <message>
        <source>unexpected argument &apos;%1&apos;</source>
        <translation>unexpected argument &apos;%1&apos;</translation>
    </message>
    <message>
        <source>no DHT index at %1 yet</source>
        <translation>no DHT index at %1 yet</translation>
    </message>
    <message>
        <source>--listen needs an IP address and a port, such as 127.0.0.1:9118 or [::1]:9118</source>
        <translation>--listen needs an IP address and a port, such as 127.0.0.1:9118 or [::1]:9118</translation>
    </message>
    <message>
        <source>--key needs a key</source>
        <translation>--key needs a key</translation>
    </message>
    <message>
        <source>%1 is reachable beyond this machine: give an API key (--key KEY or QUIMB_DHT_SERVE_KEY), or listen on 127.0.0.1</source>
        <translation>%1 is reachable beyond this machine: give an API key (--key KEY or QUIMB_DHT_SERVE_KEY), or listen on 127.0.0.1</translation>
    </message>
    <message>
        <source>no DHT index at %1 (collect torrents first)</source>
        <translation>no DHT index at %1 (collect torrents first)</translation>
    </message>
    <message>
        <source>cannot listen on %1</source>
        <translation>cannot listen on %1</translation>
    </message>
    <message>
        <source>serving the DHT index (%1 torrents) as a Torznab indexer%2</source>
        <translation>serving the DHT index (%1 torrents) as a Torznab indexer%2</translation>
    </message>
    <message>
        <source>, API key required</source>
        <translation>, API key required</translation>
    </message>
    <message>
        <source>%1 hashes sampled (%2 known), %3 metadata fetched, %4 stored, %5 failed, %6 waiting, %7/min</source>
        <translation>%1 hashes sampled (%2 known), %3 metadata fetched, %4 stored, %5 failed, %6 waiting, %7/min</translation>
    </message>
    <message>
        <source>--duration needs a number of seconds</source>
        <translation>--duration needs a number of seconds</translation>
    </message>
</context>
<context>
    <name>DhtCrawler</name>
    <message>
        <source>the DHT is off: QUIMB_DHT_BOOTSTRAP names no node</source>
        <translation>the DHT is off: QUIMB_DHT_BOOTSTRAP names no node</translation>
    </message>
    <message>
        <source>the BitTorrent session runs no DHT</source>
        <translation>the BitTorrent session runs no DHT</translation>
    </message>
</context>
<context>
    <name>DownloadServersEditor</name>
    <message>
        <source>添加</source>
        <translation>Add</translation>
    </message>
    <message>
        <source>修改</source>
        <translation>Change</translation>
    </message>
    <message>
        <source>删除</source>
        <translation>Remove</translation>
    </message>
    <message>
        <source>测试连接</source>
        <translation>Test</translation>
    </message>
    <message>
        <source>名称，如 NAS</source>
        <translation>Name, e.g. NAS</translation>
    </message>
    <message>
        <source>aria2+http://主机:6800/jsonrpc</source>
        <translation>aria2+http://host:6800/jsonrpc</translation>
    </message>
    <message>
        <source>aria2+http://[token:密钥@]主机:端口/jsonrpc
qbittorrent+http://用户名@主机:端口
transmission+http://[用户名@]主机:端口/transmission/rpc
amule+ec://主机:4712
支持 TLS 的用 +https</source>
        <translation>aria2+http://[token:SECRET@]host:port/jsonrpc
qbittorrent+http://user@host:port
transmission+http://[user@]host:port/transmission/rpc
amule+ec://host:4712
+https for TLS</translation>
    </message>
    <message>
        <source>密码</source>
        <translation>Password</translation>
    </message>
    <message>
        <source>请填写名称</source>
        <translation>Enter a name</translation>
    </message>
    <message>
        <source>已有名为 %1 的下载服务器</source>
        <translation>A download server named %1 already exists</translation>
    </message>
    <message>
        <source>%1：连接成功（%2）</source>
        <translation>%1: connected (%2)</translation>
    </message>
    <message>
        <source>%1：连接失败：%2</source>
        <translation>%1: connection failed: %2</translation>
    </message>
    <message>
        <source>%1：正在连接...</source>
        <translation>%1: connecting...</translation>
    </message>
</context>
<context>
    <name>EngineChoice</name>
    <message>
        <source>全部引擎</source>
        <translation>All engines</translation>
    </message>
</context>
<context>
    <name>Engines</name>
    <message>
        <source>DHT网络</source>
        <translation>DHT network</translation>
    </message>
    <message>
        <source>DHT 索引文件（dht.sqlite）：</source>
        <translation>DHT index file (dht.sqlite):</translation>
    </message>
    <message>
        <source>电驴引擎(资源更全面，但搜索速度较慢)</source>
        <translation>eD2k servers (more files, slower)</translation>
    </message>
    <message>
        <source>无法连接任何电驴服务器</source>
        <translation>no eD2k server could be reached</translation>
    </message>
    <message>
        <source>Kad网络</source>
        <translation>Kad network</translation>
    </message>
    <message>
        <source>Kad 节点文件（nodes.dat）：</source>
        <translation>Kad nodes file (nodes.dat):</translation>
    </message>
    <message>
        <source>磁力引擎（XP下搜索汉字可能会失败)</source>
        <translation>Magnet sites</translation>
    </message>
    <message>
        <source>磁力站点：</source>
        <translation>Magnet site:</translation>
    </message>
    <message>
        <source>磁力搜索时限（秒）：</source>
        <translation>Magnet search time limit (s):</translation>
    </message>
    <message>
        <source>索引器(Torznab)</source>
        <translation>Torznab indexers</translation>
    </message>
    <message>
        <source>Torznab 索引器（地址|API 密钥，多个用逗号分隔）：</source>
        <translation>Torznab indexers (URL|API key, comma-separated):</translation>
    </message>
</context>
<context>
    <name>MainWindow</name>
    <message>
        <source>Quimb种子搜索器</source>
        <translation>Quimb Torrent Search</translation>
    </message>
    <message>
        <source>广告</source>
        <translation>Ads</translation>
    </message>
    <message>
        <source>若有意见或建议，请联系我</source>
        <translation>Ideas or suggestions? Get in touch</translation>
    </message>
    <message>
        <source>联系作者：</source>
        <translation>Contact: </translation>
    </message>
    <message>
        <source>高级</source>
        <translation>Advanced</translation>
    </message>
    <message>
        <source>类型、大小、扩展名和来源 (Ctrl+Shift+F)</source>
        <translation>Type, size, extension and sources (Ctrl+Shift+F)</translation>
    </message>
    <message>
        <source>设置</source>
        <translation>Settings</translation>
    </message>
    <message>
        <source>搜索引擎、下载服务器和搜索历史</source>
        <translation>Search engines, download servers and search history</translation>
    </message>
    <message>
        <source>共搜到：000000</source>
        <translation>000000 results</translation>
    </message>
    <message>
        <source>设置(&amp;S)...</source>
        <translation>&amp;Settings...</translation>
    </message>
    <message>
        <source>关于 Quimb(&amp;A)...</source>
        <translation>&amp;About Quimb...</translation>
    </message>
</context>
<context>
    <name>QuimbMain</name>
    <message>
        <source>usage: quimb [KEYWORD]
       quimb --help | --version

Opens the Quimb window. With KEYWORD, searches it at once with the magnet engine.

  -h, --help  this text
  --version   the version

The hosts come from the QUIMB_* environment variables; see quimb(1).
</source>
        <translation>usage: quimb [KEYWORD]
       quimb --help | --version

Opens the Quimb window. With KEYWORD, searches it at once with the magnet engine.

  -h, --help  this text
  --version   the version

The hosts come from the QUIMB_* environment variables; see quimb(1).
</translation>
    </message>
    <message>
        <source>more than one keyword</source>
        <translation>more than one keyword</translation>
    </message>
</context>
<context>
    <name>ResultListModel</name>
    <message>
        <source>

其他链接（同一文件）：
</source>
        <translation>

Other links (same file):
</translation>
    </message>
    <message>
        <source>
大小未知：大小限制未能筛选此行</source>
        <translation>
Size unknown: the size limits could not check this row</translation>
    </message>
    <message>
        <source>
来源数未知：最少来源未能筛选此行</source>
        <translation>
Sources unknown: the minimum sources could not check this row</translation>
    </message>
    <message>
        <source>
扩展名不明：文件类型未能筛选此行</source>
        <translation>
No known extension: the file type could not check this row</translation>
    </message>
    <message>
        <source>文件名</source>
        <translation>Name</translation>
    </message>
    <message>
        <source>文件大小</source>
        <translation>Size</translation>
    </message>
    <message>
        <source>可用源数(仅针对电驴搜索结果)</source>
        <translation>eD2k sources</translation>
    </message>
    <message>
        <source>链接地址</source>
        <translation>Link</translation>
    </message>
    <message>
        <source>引擎</source>
        <translation>Engine</translation>
    </message>
</context>
<context>
    <name>ResultListPage</name>
    <message>
        <source>筛选：文件名中的词，可加 size&gt;700M、size&lt;4G（Esc 关闭）</source>
        <translation>Filter: words in the name, and size&gt;700M, size&lt;4G (Esc closes)</translation>
    </message>
    <message>
        <source>云播放</source>
        <translation>Play</translation>
    </message>
    <message>
        <source>下载到百度网盘</source>
        <translation>Download to Baidu Netdisk</translation>
    </message>
    <message>
        <source>复制下载地址</source>
        <translation>Copy link</translation>
    </message>
    <message>
        <source>用下载工具打开</source>
        <translation>Open in download client</translation>
    </message>
    <message>
        <source>文件列表</source>
        <translation>Files</translation>
    </message>
    <message>
        <source>筛选...</source>
        <translation>Filter...</translation>
    </message>
    <message>
        <source>发送到第一个下载服务器</source>
        <translation>Send to first download server</translation>
    </message>
    <message>
        <source>显示 %1 / 共 %2</source>
        <translation>Showing %1 of %2</translation>
    </message>
    <message>
        <source>列表菜单</source>
        <translation>List menu</translation>
    </message>
    <message>
        <source>这个链接不是下载链接，没有交给其他程序：

</source>
        <translation>This link is not a download link and was not handed over:

</translation>
    </message>
    <message numerus="yes">
        <source>这 %n 个链接不是下载链接，没有交给其他程序：

</source>
        <translation>
            <numerusform>This link is not a download link and was not handed over:

</numerusform>
            <numerusform>These %n links are not download links and were not handed over:

</numerusform>
        </translation>
    </message>
    <message>
        <source>
只交出磁力链接（magnet:）、电驴链接（ed2k:）、.torrent 文件的 http(s) 链接和索引器给出的下载链接。</source>
        <translation>
Only magnet links (magnet:), eD2k links (ed2k:), http(s) links to .torrent files and download links from indexers are handed over.</translation>
    </message>
    <message>
        <source>没有找到能打开电驴链接的下载工具。

请先安装一个电驴下载工具，例如 aMule（sudo apt install amule）。</source>
        <translation>No download client for eD2k links was found.

Install one first, for example aMule (sudo apt install amule).</translation>
    </message>
    <message>
        <source>没有找到能打开磁力链接的下载工具。

请先安装一个 BT 下载工具，例如 qBittorrent 或 Transmission（sudo apt install qbittorrent）。</source>
        <translation>No download client for magnet links was found.

Install a BitTorrent client first, for example qBittorrent or Transmission (sudo apt install qbittorrent).</translation>
    </message>
    <message>
        <source>下载工具无法启动。</source>
        <translation>The download client could not be started.</translation>
    </message>
    <message>
        <source>请先登陆百度</source>
        <translation>Log in to Baidu first</translation>
    </message>
    <message>
        <source>错误</source>
        <translation>Error</translation>
    </message>
    <message>
        <source>验证失败，请重新下载并验证</source>
        <translation>Verification failed. Download again and verify.</translation>
    </message>
    <message>
        <source>成功添加任务，请打开百度网盘进行查看
若网盘里没有，请查看网盘里的离线下载任务列表</source>
        <translation>Task added. Open Baidu Netdisk to see it.
If it is not there, look in the Netdisk&apos;s list of offline downloads.</translation>
    </message>
    <message>
        <source>提示</source>
        <translation>Notice</translation>
    </message>
    <message>
        <source>种子被态度屏蔽或种子错误，无法下载</source>
        <translation>The torrent is blocked or broken and cannot be downloaded</translation>
    </message>
    <message>
        <source>百度网盘离线任务过多，需要开通百度vip</source>
        <translation>Too many Baidu Netdisk offline tasks: this needs Baidu VIP</translation>
    </message>
    <message>
        <source>文件名以“-”开头，而播放命令中有一个参数以 {name} 开头，播放器会把这个文件名当作它的选项，所以没有启动播放器。

请在“设置”中把 {name} 写进一个选项里，例如 --meta-title={name}，不要让它单独作为参数。</source>
        <translation>The file name starts with &quot;-&quot; and an argument of the play command starts with {name}: the player would take the name for one of its options, so it was not started.

In Settings, put {name} inside an option, e.g. --meta-title={name}, not on its own.</translation>
    </message>
    <message>
        <source>链接以“-”开头，播放器会把它当作自己的选项，所以没有启动播放器。</source>
        <translation>The link starts with &quot;-&quot;: the player would take it for one of its options, so it was not started.</translation>
    </message>
    <message>
        <source>请先安装迅雷影音

在 Linux 上请安装一个播放器，例如 mpv（sudo apt install mpv）或 VLC，磁力链接由 Quimb 边下边播。也可在“设置”中填写播放器或播放命令（环境变量 QUIMB_PLAYER）。</source>
        <translation>No player found

Install a player such as mpv (sudo apt install mpv) or VLC; Quimb streams magnet links to it as they download. You can also set a player or play command in Settings (or QUIMB_PLAYER).</translation>
    </message>
    <message>
        <source>请先安装迅雷影音</source>
        <translation>No player found</translation>
    </message>
</context>
<context>
    <name>SearchTabs</name>
    <message>
        <source>共搜到：0</source>
        <translation>0 results</translation>
    </message>
    <message>
        <source>搜索</source>
        <translation>Search</translation>
    </message>
    <message>
        <source>停止搜索</source>
        <translation>Stop search</translation>
    </message>
    <message>
        <source>在新标签页中搜索</source>
        <translation>Search in new tab</translation>
    </message>
    <message>
        <source>关闭标签页</source>
        <translation>Close tab</translation>
    </message>
    <message>
        <source>重新搜索</source>
        <translation>Search again</translation>
    </message>
    <message>
        <source>清除搜索历史</source>
        <translation>Clear search history</translation>
    </message>
    <message>
        <source>（已停止）</source>
        <translation> (stopped)</translation>
    </message>
    <message>
        <source>还没有可搜索的来源。请在“设置”中添加 Torznab 索引器，或指定电驴服务器列表（server.met）、Kad 节点文件（nodes.dat）——选择文件或从网址获取；本机装有 aMule、Jackett 或 Prowlarr 时，Quimb 会自动使用它们。</source>
        <translation>Nothing to search yet. In Settings, add a Torznab indexer or give an eD2k server list (server.met) or a Kad nodes file (nodes.dat): pick a file or fetch one from a URL. Quimb uses aMule, Jackett or Prowlarr on this computer by itself.</translation>
    </message>
    <message>
        <source>
%1：%2</source>
        <translation>
%1: %2</translation>
    </message>
    <message>
        <source>（未设置可搜索的来源）</source>
        <translation> (nothing set up to search)</translation>
    </message>
    <message>
        <source>（%1）</source>
        <translation> (%1)</translation>
    </message>
    <message>
        <source>（无法连接 %1）</source>
        <translation> (cannot reach %1)</translation>
    </message>
    <message>
        <source>无法连接服务主机</source>
        <translation>Service host unreachable</translation>
    </message>
    <message>
        <source>无法连接服务主机 %1：%2</source>
        <translation>Cannot reach the service host %1: %2</translation>
    </message>
    <message>
        <source>按 F5 重新搜索</source>
        <translation>Press F5 to search again</translation>
    </message>
</context>
<context>
    <name>SearchTexts</name>
    <message numerus="yes">
        <source>共搜到：%n</source>
        <translation>
            <numerusform>%n result</numerusform>
            <numerusform>%n results</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>（结果过多，只显示前 %n 条）</source>
        <translation>
            <numerusform> (too many; showing the first %n)</numerusform>
            <numerusform> (too many; showing the first %n)</numerusform>
        </translation>
    </message>
    <message>
        <source>共搜到条目：0</source>
        <translation>0 results</translation>
    </message>
    <message>
        <source>共收到：0</source>
        <translation>0 results</translation>
    </message>
    <message>
        <source>共搜到：0</source>
        <translation>0 results</translation>
    </message>
    <message>
        <source>正在搜索.</source>
        <translation>Searching.</translation>
    </message>
    <message>
        <source>正在搜索..</source>
        <translation>Searching..</translation>
    </message>
    <message>
        <source>正在搜索...</source>
        <translation>Searching...</translation>
    </message>
    <message>
        <source>搜索</source>
        <translation>Search</translation>
    </message>
</context>
<context>
    <name>SendToMenu</name>
    <message>
        <source>发送到</source>
        <translation>Send to</translation>
    </message>
    <message>
        <source>没有能接收这些链接的下载服务器（在设置中添加）</source>
        <translation>No download server takes these links (add one in Settings)</translation>
    </message>
    <message numerus="yes">
        <source>已发送到 %1：%n 个</source>
        <translation>
            <numerusform>Sent %n link to %1</numerusform>
            <numerusform>Sent %n links to %1</numerusform>
        </translation>
    </message>
    <message>
        <source>未发送到 %1：%2（%3）</source>
        <translation>Not sent to %1: %2 (%3)</translation>
    </message>
</context>
<context>
    <name>SettingsDialog</name>
    <message>
        <source>服务主机：</source>
        <translation>Service host:</translation>
    </message>
    <message>
        <source>统计主机：</source>
        <translation>Statistics host:</translation>
    </message>
    <message>
        <source>百度网盘主机：</source>
        <translation>Baidu Netdisk host:</translation>
    </message>
    <message>
        <source>百度登录主机：</source>
        <translation>Baidu login host:</translation>
    </message>
    <message>
        <source>验证码主机：</source>
        <translation>Verification host:</translation>
    </message>
    <message>
        <source>server.met 文件：</source>
        <translation>server.met file:</translation>
    </message>
    <message>
        <source>aMule 服务器列表（server.met）</source>
        <translation>aMule server list (server.met)</translation>
    </message>
    <message>
        <source>aMule Kad 节点（nodes.dat）</source>
        <translation>aMule Kad nodes (nodes.dat)</translation>
    </message>
    <message>
        <source>Jackett 索引器</source>
        <translation>Jackett indexers</translation>
    </message>
    <message>
        <source>Prowlarr 索引器</source>
        <translation>Prowlarr indexers</translation>
    </message>
    <message>
        <source>由环境变量 %1 设定</source>
        <translation>Set by the environment variable %1</translation>
    </message>
    <message>
        <source>设置</source>
        <translation>Settings</translation>
    </message>
    <message>
        <source>主机名或 主机:端口；环境变量 %1 优先</source>
        <translation>Host name or host:port; %1 in the environment wins</translation>
    </message>
    <message>
        <source>空：%1；环境变量 %2 优先</source>
        <translation>Empty: %1; %2 in the environment wins</translation>
    </message>
    <message>
        <source>播放器：</source>
        <translation>Player:</translation>
    </message>
    <message>
        <source>mpv、vlc … 或完整路径；空：自动查找</source>
        <translation>mpv, vlc … or a full path; empty: found by itself</translation>
    </message>
    <message>
        <source>磁力链接播放命令：</source>
        <translation>Magnet play command:</translation>
    </message>
    <message>
        <source>空：由 Quimb 边下边播，交给播放器；也可写 webtorrent {link} --mpv</source>
        <translation>Empty: Quimb streams to the player; or e.g. webtorrent {link} --mpv</translation>
    </message>
    <message>
        <source>电驴链接播放命令：</source>
        <translation>eD2k play command:</translation>
    </message>
    <message>
        <source>空：播放器 {link}</source>
        <translation>Empty: player {link}</translation>
    </message>
    <message>
        <source>{link} 与 {name} 各代表一个完整参数；以“-”开头的文件名不会单独作为参数交给播放器，可写成 --meta-title={name}</source>
        <translation>{link} and {name} each stand for one whole argument; a name starting with &quot;-&quot; is never passed on its own, write --meta-title={name}</translation>
    </message>
    <message>
        <source>重新检测</source>
        <translation>Look again</translation>
    </message>
    <message>
        <source>再次查找本机的 aMule（~/.aMule）、Jackett 与 Prowlarr 的配置文件</source>
        <translation>Look again for aMule (~/.aMule), Jackett and Prowlarr settings on this computer</translation>
    </message>
    <message>
        <source>本机已有的来源：</source>
        <translation>Found on this computer:</translation>
    </message>
    <message>
        <source>跟随系统</source>
        <translation>System default</translation>
    </message>
    <message>
        <source>环境变量 QUIMB_LANG 优先</source>
        <translation>QUIMB_LANG in the environment wins</translation>
    </message>
    <message>
        <source>下次启动时生效</source>
        <translation>Applies at the next start</translation>
    </message>
    <message>
        <source>语言：</source>
        <translation>Language:</translation>
    </message>
    <message>
        <source>记住搜索过的关键词和标签页</source>
        <translation>Remember searched keywords and tabs</translation>
    </message>
    <message>
        <source>搜索历史：</source>
        <translation>Search history:</translation>
    </message>
    <message>
        <source>下载服务器：</source>
        <translation>Download servers:</translation>
    </message>
    <message>
        <source>主机与 server.met 的更改在下次启动时生效，播放器的更改立即生效。
设置文件：%1</source>
        <translation>Changes to hosts and server.met apply at the next start, player changes at once.
Settings file: %1</translation>
    </message>
    <message>
        <source>确定</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>取消</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>设置无法保存到 %1（%2）。

这些设置在本次运行中仍然有效，但下次启动时不会保留。</source>
        <translation>The settings could not be saved to %1 (%2).

They hold for this run but will be gone at the next start.</translation>
    </message>
    <message>
        <source>未找到。装有 aMule、Jackett 或 Prowlarr 时，其服务器列表、Kad 节点与索引器会自动使用。</source>
        <translation>None found. With aMule, Jackett or Prowlarr installed, their server lists, Kad nodes and indexers are used by themselves.</translation>
    </message>
    <message>
        <source>：</source>
        <translation>: </translation>
    </message>
    <message>
        <source>（无法使用：%1）</source>
        <translation> (unusable: %1)</translation>
    </message>
    <message>
        <source>
相应设置留空时使用；不会复制到 Quimb 的设置文件</source>
        <translation>
Used while the matching setting is empty; never copied into Quimb&apos;s settings file</translation>
    </message>
    <message>
        <source>浏览...</source>
        <translation>Browse...</translation>
    </message>
    <message>
        <source>选择 %1</source>
        <translation>Choose %1</translation>
    </message>
    <message>
        <source>%1 (*.%2);;所有文件 (*)</source>
        <translation>%1 (*.%2);;All files (*)</translation>
    </message>
    <message>
        <source>从网址获取...</source>
        <translation>From URL...</translation>
    </message>
    <message>
        <source>下载一次 %1，检查后保存在 %2</source>
        <translation>Download %1 once, check it and keep it in %2</translation>
    </message>
    <message>
        <source>从网址获取 %1</source>
        <translation>Fetch %1 from a URL</translation>
    </message>
    <message>
        <source>%1 的网址（http:// 或 https://）：</source>
        <translation>URL of %1 (http:// or https://):</translation>
    </message>
    <message>
        <source>已获取 %1（%2 项），保存在 %3</source>
        <translation>Fetched %1 (%2 entries), kept in %3</translation>
    </message>
    <message>
        <source>无法获取 %1：%2</source>
        <translation>Cannot fetch %1: %2</translation>
    </message>
    <message>
        <source>正在获取 %1…</source>
        <translation>Fetching %1…</translation>
    </message>
    <message>
        <source>%1：</source>
        <translation>%1:</translation>
    </message>
</context>
<context>
    <name>StoredSettings</name>
    <message>
        <source>这个位置是一个文件夹</source>
        <translation>this path is a folder</translation>
    </message>
    <message>
        <source>文件是只读的</source>
        <translation>the file is read-only</translation>
    </message>
    <message>
        <source>无法建立所在的文件夹</source>
        <translation>its folder cannot be created</translation>
    </message>
    <message>
        <source>所在的文件夹是只读的</source>
        <translation>its folder is read-only</translation>
    </message>
    <message>
        <source>写入失败</source>
        <translation>writing failed</translation>
    </message>
</context>
<context>
    <name>TorrentFilesDialog</name>
    <message>
        <source>%L1 字节</source>
        <translation>%L1 bytes</translation>
    </message>
    <message>
        <source>文件列表 - %1</source>
        <translation>Files - %1</translation>
    </message>
    <message>
        <source>正在获取种子信息…</source>
        <translation>Fetching torrent info…</translation>
    </message>
    <message>
        <source>路径</source>
        <translation>Path</translation>
    </message>
    <message>
        <source>大小</source>
        <translation>Size</translation>
    </message>
    <message>
        <source>关闭</source>
        <translation>Close</translation>
    </message>
    <message numerus="yes">
        <source>正在获取种子信息…（已找到 %n 个节点，其中 %1 个做种）</source>
        <translation>
            <numerusform>Fetching torrent info… (%n peer found, %1 seeding)</numerusform>
            <numerusform>Fetching torrent info… (%n peers found, %1 seeding)</numerusform>
        </translation>
    </message>
    <message>
        <source>在时限内没有获取到种子信息</source>
        <translation>No torrent info came in time</translation>
    </message>
    <message>
        <source>无法获取种子信息：%1</source>
        <translation>Cannot get the torrent info: %1</translation>
    </message>
    <message numerus="yes">
        <source>%n 个文件，共 %1</source>
        <translation>
            <numerusform>%n file, %1 in all</numerusform>
            <numerusform>%n files, %1 in all</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>（列出前 %n 个）</source>
        <translation>
            <numerusform> (first %n listed)</numerusform>
            <numerusform> (first %n listed)</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>；找到 %n 个节点，其中 %1 个做种</source>
        <translation>
            <numerusform>; %n peer found, %1 seeding</numerusform>
            <numerusform>; %n peers found, %1 seeding</numerusform>
        </translation>
    </message>
</context>
<context>
    <name>TorrentPlayDialog</name>
    <message>
        <source>云播放 - %1</source>
        <translation>Play - %1</translation>
    </message>
    <message>
        <source>正在获取种子信息…</source>
        <translation>Fetching torrent info…</translation>
    </message>
    <message>
        <source>已就绪 %p%</source>
        <translation>%p% ready</translation>
    </message>
    <message>
        <source>停止</source>
        <translation>Stop</translation>
    </message>
    <message>
        <source>停止下载并关闭播放器</source>
        <translation>Stop the download and close the player</translation>
    </message>
    <message>
        <source>在时限内没有获取到种子信息，未能播放</source>
        <translation>No torrent info came in time; nothing to play</translation>
    </message>
    <message>
        <source>无法播放：%1</source>
        <translation>Cannot play: %1</translation>
    </message>
    <message>
        <source>关闭</source>
        <translation>Close</translation>
    </message>
    <message>
        <source>无法启动播放器：%1</source>
        <translation>Cannot start the player: %1</translation>
    </message>
    <message>
        <source>正在播放：%1</source>
        <translation>Playing: %1</translation>
    </message>
    <message numerus="yes">
        <source>正在获取种子信息…（已找到 %n 个节点）</source>
        <translation>
            <numerusform>Fetching torrent info… (%n peer found)</numerusform>
            <numerusform>Fetching torrent info… (%n peers found)</numerusform>
        </translation>
    </message>
    <message>
        <source>缓冲中…</source>
        <translation>Buffering…</translation>
    </message>
    <message>
        <source>播放中</source>
        <translation>Playing</translation>
    </message>
    <message>
        <source>&#x3000;节点 %1（做种 %2）&#x3000;%3/s&#x3000;已就绪 %4 / %5</source>
        <translation>   Peers %1 (%2 seeding)   %3/s   %4 of %5 ready</translation>
    </message>
</context>
<context>
    <name>TorznabCategoryBox</name>
    <message>
        <source>索引器的分类</source>
        <translation>Indexer category</translation>
    </message>
    <message>
        <source>电影</source>
        <translation>Movies</translation>
    </message>
    <message>
        <source>音频</source>
        <translation>Audio</translation>
    </message>
    <message>
        <source>电视</source>
        <translation>TV</translation>
    </message>
    <message>
        <source>图书</source>
        <translation>Books</translation>
    </message>
    <message>
        <source>全部分类</source>
        <translation>All categories</translation>
    </message>
</context>
<context>
    <name>TorznabEndpointsEditor</name>
    <message>
        <source>每行一个索引器：API 地址与 API 密钥；环境变量 %1 优先</source>
        <translation>One indexer a row: API URL and API key; %1 in the environment wins</translation>
    </message>
    <message>
        <source>由环境变量 %1 设定</source>
        <translation>Set by the environment variable %1</translation>
    </message>
    <message>
        <source>Torznab API 地址（Jackett、Prowlarr）</source>
        <translation>Torznab API URL (Jackett, Prowlarr)</translation>
    </message>
    <message>
        <source>API 密钥</source>
        <translation>API key</translation>
    </message>
</context>
<context>
    <name>UserMessages</name>
    <message>
        <source>确定</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>操作失败：网络连接出错或程序无法启动。

技术信息：%1</source>
        <translation>It did not work: a network error, or a program could not be started.

Details: %1</translation>
    </message>
</context>
<context>
    <name>VcodeImage</name>
    <message>
        <source>没有只供本用户使用的临时目录</source>
        <translation>no temporary folder private to this user</translation>
    </message>
    <message>
        <source>无法写入 %1：%2</source>
        <translation>cannot write %1: %2</translation>
    </message>
    <message>
        <source>没有图片地址</source>
        <translation>no image address</translation>
    </message>
    <message>
        <source>图片地址无效</source>
        <translation>the image address is not valid</translation>
    </message>
    <message>
        <source>图片地址只能是 http 或 https 地址</source>
        <translation>the image address must be http or https</translation>
    </message>
    <message>
        <source>服务器答复 HTTP %1</source>
        <translation>the server answered HTTP %1</translation>
    </message>
</context>
<context>
    <name>VerificationDialog</name>
    <message>
        <source>请输入验证码</source>
        <translation>Enter the verification code</translation>
    </message>
    <message>
        <source>重试</source>
        <translation>Retry</translation>
    </message>
    <message>
        <source>确定</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>正在重新获取验证码图片……</source>
        <translation>Fetching the verification image again…</translation>
    </message>
    <message>
        <source>收到的内容不是可以显示的图片</source>
        <translation>What came is not an image that can be shown</translation>
    </message>
    <message>
        <source>验证码图片获取失败：</source>
        <translation>The verification image could not be fetched: </translation>
    </message>
</context>
<context>
    <name>WindowStartup</name>
    <message>
        <source>提示</source>
        <translation>Notice</translation>
    </message>
    <message>
        <source>有新版本，是否更新？</source>
        <translation>A new version is available. Update?</translation>
    </message>
    <message>
        <source>是</source>
        <translation>Yes</translation>
    </message>
    <message>
        <source>否</source>
        <translation>No</translation>
    </message>
</context>
<context>
    <name>WindowState</name>
    <message>
        <source>设置文件 %1 中的搜索历史或标签页超出上限（最多 %2 个关键词、%3 个标签页，每个关键词最多 %4 个字符），多出的部分没有恢复。</source>
        <translation>The search history or tabs in the settings file %1 go past the limits (at most %2 keywords, %3 tabs, %4 characters a keyword); the rest was not restored.</translation>
    </message>
    <message>
        <source>设置</source>
        <translation>Settings</translation>
    </message>
    <message>
        <source>窗口大小、列宽等设置无法保存到 %1（%2）。

下次启动时不会保留。</source>
        <translation>The window size, column widths and the like could not be saved to %1 (%2).

They will be gone at the next start.</translation>
    </message>
</context>
</TS>
