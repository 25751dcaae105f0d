# bash completion for pictavo-cli
# Adds the lines compgen prints to COMPREPLY, one word each, so that names
# with spaces stay whole.
_pictavo_cli_add() {
  local line
  while IFS= read -r line; do COMPREPLY+=("$line"); done < <(compgen "$@")
}

_pictavo_cli() {
  local cur prev words cword
  if declare -F _init_completion >/dev/null; then
    _init_completion -n = || return
  else
    cur=${COMP_WORDS[COMP_CWORD]}
    prev=${COMP_WORDS[COMP_CWORD - 1]}
    words=("${COMP_WORDS[@]}")
    cword=$COMP_CWORD
  fi

  COMPREPLY=()
  local i command=""
  for ((i = 1; i < cword; i++)); do
    case ${words[i]} in
      info | thumbs | build | resume) command=${words[i]}; break ;;
    esac
  done

  if [[ -z $command ]]; then
    _pictavo_cli_add -W "info thumbs build resume --help --version" -- "$cur"
    return
  fi

  case $prev in
    --ini)
      _pictavo_cli_add -f -X '!*.ini' -- "$cur"
      _pictavo_cli_add -d -- "$cur"
      return ;;
    --album)
      _pictavo_cli_add -f -X '!*.alb' -- "$cur"
      _pictavo_cli_add -d -- "$cur"
      return ;;
    --answer)
      return ;;
  esac

  local options keys
  case $command in
    info)
      options="--help" ;;
    thumbs)
      options="--ini --yes --help"
      keys="Thumbnails.MaxWidth= Thumbnails.MaxHeight= Thumbnails.Resize= Thumbnails.ResizeAlgorithm=
            Thumbnails.JpgQuality= Thumbnails.Brightness= Thumbnails.Contrast= Thumbnails.Sharpness=
            Thumbnails.Rotate= Thumbnails.ThumbPrefix= Thumbnails.AppendToName= Thumbnails.SaveFolder=
            Thumbnails.ConvertPngToJpeg= Thumbnails.FilterIndex=" ;;
    build)
      options="--ini --album --answer --force --upload --allow-template-hosts --dry-run
               --delete-orphans --help"
      keys="Settings.PictureFolder= Settings.Template= Settings.PageTitle= Settings.MaxImages=
            Options.KeepLocationData= Upload.Host= Upload.UserId= Upload.HtmlFolder=
            Upload.MediaFolder= Upload.PassiveMode= Upload.Profile= Upload.Fingerprint=
            Upload.KeyFile= Upload.Connections= Upload.OnlyChanged=" ;;
    resume)
      options="--ini --dry-run --delete-orphans --help"
      keys="Upload.Fingerprint=" ;;
  esac

  if [[ $cur == -* ]]; then
    _pictavo_cli_add -W "$options" -- "$cur"
  elif [[ $cur == [A-Z]*.* || ($cur == [A-Z]* && $cur != */*) ]]; then
    _pictavo_cli_add -W "$keys" -- "$cur"
    _pictavo_cli_add -f -- "$cur"
    [[ ${COMPREPLY[0]-} == *= ]] && compopt -o nospace 2>/dev/null
  elif [[ $command == resume ]]; then
    _pictavo_cli_add -f -X '!*.ftp' -- "$cur"
    _pictavo_cli_add -d -- "$cur"
  else
    _pictavo_cli_add -f -- "$cur"
  fi
} &&
  complete -o filenames -F _pictavo_cli pictavo-cli
